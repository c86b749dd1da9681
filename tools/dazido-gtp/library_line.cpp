// SPDX-License-Identifier: MIT
#include "library_line.h"

#include <cstdlib>

#include "dazido.h"

namespace dazido_gtp {

bool LibraryLine::open(int size, const std::string& komi) {
    // initcom reads the size and the komi from the environment; the board
    // program's choice is the one in force, whatever the environment had.
    ::setenv("DAZIDO_BOARDSIZE", std::to_string(size).c_str(), 1);
    ::setenv("DAZIDO_KOMI", komi.c_str(), 1);
    return initcom(port) != 0;
}

bool LibraryLine::start(Colour ours) { return newgame(ours == Colour::white ? 2 : 1) != 0; }

bool LibraryLine::send(Point move) { return sendxy(move.x, move.y) != 0; }

bool LibraryLine::receive(Point& move) {
    int x = 0, y = 0;
    if (!receivexy(&x, &y)) return false;
    move = Point{x, y};
    return true;
}

LineState LibraryLine::state() {
    switch (dazido_state()) {
        case DAZIDO_STATE_OPEN:
            return LineState::open;
        case DAZIDO_STATE_PLAYING:
            return LineState::playing;
        case DAZIDO_STATE_PASSED:
            return LineState::passed;
        case DAZIDO_STATE_RESIGNED:
            return LineState::resigned;
        case DAZIDO_STATE_LINE_CLOSED:
            return LineState::closed;
        default:
            return LineState::no_port;
    }
}

std::string LibraryLine::reason() { return dazido_reason(); }

void LibraryLine::close() { closecom(); }

}  // namespace dazido_gtp
