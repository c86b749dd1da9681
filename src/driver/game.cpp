// SPDX-License-Identifier: MIT
// The game driver. Every line goes through put_line, every number through
// prompt_int; the library is called through the binding record alone.
#include "driver/game.h"

#include <cstdint>

#include "comlib/comlib.h"
#include "console/console.h"

namespace {

// What one run of the dialogue reads and counts, zero at its start. x and y
// carry the last move, the opponent's or ours, into the next entry.
struct Run {
    std::int32_t port_num = 0;
    std::int32_t my_color = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t step = 0;
    std::int32_t turn_color = 0;
    bool aborted = false;
    std::int32_t receive_result = 0;
};

constexpr int escape_code = 27;

// Calls into the library with everything printed so far on the screen: the
// library may write its own "dazido:" line to standard error, and a prompt
// still pending (after a dead number entry) would otherwise show below it.
template <typename Entry, typename... Arguments>
std::int32_t call_library(Entry entry, Arguments... arguments) {
    flush_output();
    return entry(arguments...);
}

// Ends a game that has started: the port is closed and the library unloaded.
void close_and_unload() {
    call_library(comm.closecom);
    unload_comm_library();
}

// The operator's step: reads a move and sends it. False when sending failed.
bool play_own_move(Run& run) {
    prompt_int(" x= ", &run.x);
    prompt_int(" y= ", &run.y);
    return call_library(comm.sendxy, run.x, run.y) != 0;
}

// Waits for the opponent's move, watching the keyboard between two calls of
// receivexy; one key code per pass. Sets `aborted` on Escape.
void wait_for_opponent(Run& run) {
    for (;;) {
        run.receive_result = call_library(comm.receivexy, &run.x, &run.y);
        if (key_waiting() && read_key() == escape_code) {
            run.aborted = true;
            return;
        }
        if (run.receive_result != 0) return;
    }
}

}  // namespace

void game_driver() {
    put_line("QMB go-communication test");

    switch (load_comm_library()) {
        case library_missing:
            put_line("not able to use DLL.");
            return;
        case entry_missing:
            return;
        case loaded:
            break;
    }

    Run run;
    prompt_int("port_num:? ", &run.port_num);
    if (call_library(comm.initcom, run.port_num) == 0) {
        // The port never opened, so there is nothing to close.
        put_line("initcom error");
        return;
    }

    prompt_int("color:? ", &run.my_color);
    put_line("my_color ", run.my_color);
    if (call_library(comm.newgame, run.my_color) == 0) {
        put_line("newgame timeout");
        close_and_unload();
        return;
    }
    put_line("Newgame starts");

    for (;;) {
        ++run.step;
        run.turn_color = static_cast<std::int32_t>((run.step + 1) % 2 + 1);
        put_line("step:", run.step);
        if (run.turn_color == run.my_color) {
            if (!play_own_move(run)) {
                put_line("sendxy timeout");
                close_and_unload();
                return;
            }
        } else {
            wait_for_opponent(run);
            if (run.aborted) break;
            put_line(" x,y = ", run.x, " ", run.y);
        }
    }

    close_and_unload();
    put_line("end of game");
}
