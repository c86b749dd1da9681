// SPDX-License-Identifier: MIT
// The game driver: the operator's whole dialogue, from the banner to the end.
#ifndef GOCOMTEST_GAME_H
#define GOCOMTEST_GAME_H

// Binds the library, opens the port, starts the game and runs its steps
// until Escape or a failure of the library; returns when the program is to
// end, with every line already written. Each run starts from nothing: what
// it reads and counts lives in the run.
void game_driver();

#endif
