// The game driver: the operator's whole dialogue, from the banner to the end.
#ifndef GOCOMTEST_GAME_H
#define GOCOMTEST_GAME_H

#include <cstdint>

// The driver's process-wide state, zero at start.
extern std::int32_t port_num;
extern std::int32_t my_color;
extern std::int32_t x;
extern std::int32_t y;
extern std::uint32_t step;
extern std::int32_t turn_color;
extern bool aborted;
extern std::int32_t receive_result;

// Binds the library, opens the port, starts the game and runs its steps
// until Escape or a failure of the library; returns when the program is to
// end, with every line already written.
void game_driver();

#endif
