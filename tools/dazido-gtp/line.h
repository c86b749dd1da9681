// SPDX-License-Identifier: MIT
// The opponent: a dazido line, as the command handlers use it. The program
// gives them library_line.h (the library's public calls); the tests give
// them a scripted line.
#ifndef DAZIDO_GTP_LINE_H
#define DAZIDO_GTP_LINE_H

#include <string>

#include "gtp_words.h"

namespace dazido_gtp {

// What dazido_state says of the line.
enum class LineState { no_port, open, playing, passed, resigned, closed };

class Line {
  public:
    virtual ~Line() = default;
    // Opens the line for a game on a board of `size` with `komi` (initcom,
    // which reads both). False with reason().
    virtual bool open(int size, const std::string& komi) = 0;
    // Starts the game, the board program playing `ours` (newgame).
    virtual bool start(Colour ours) = 0;
    // Our move, 0,0 a pass (sendxy).
    virtual bool send(Point move) = 0;
    // The line's next move, waiting at most about 10 ms (receivexy).
    virtual bool receive(Point& move) = 0;
    virtual LineState state() = 0;
    // Why the last call failed, or the last thing the library said.
    virtual std::string reason() = 0;
    virtual void close() = 0;
};

}  // namespace dazido_gtp

#endif
