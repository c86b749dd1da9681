// SPDX-License-Identifier: MIT
// Turning a line into a game: initcom's work once its settings are read. The
// GMP is played on every byte line (open_gmp), GTP commands on a gtp: line
// (open_gtp); either way the result is the one Game.
#ifndef DAZIDO_OPEN_GAME_H
#define DAZIDO_OPEN_GAME_H

#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "config.h"
#include "game.h"
#include "game_record.h"
#include "line_spec.h"
#include "lines.h"
#include "trace.h"
#include "transport.h"

namespace dazido {

// What a game opened on a line is given: the clock, the trace, the record
// (started here, once the line is known to open), and where it tells its
// waits (`tell`) and the failures that do not stop it (`report`).
struct GameContext {
    Clock& clock;
    Trace& trace;
    GameRecord& record;
    std::function<void(const std::string&)> tell;
    std::function<void(const std::string&)> report;
};

// A line and the game on it; the game borrows the line, so it goes first.
struct OpenedGame {
    std::unique_ptr<Transport> transport;
    std::unique_ptr<Game> game;
};

// The GMP on the line `line_spec` (port `port`, for the waits it tells).
// False with `error`.
bool open_gmp(const LineSpec& line_spec, int port, const Config& config, GameContext& context,
              OpenedGame& opened, std::string& error);

// A GTP engine run as `command`, its standard error into `config`'s file, or
// else into the trace when there is one, else nowhere; asked whether it
// speaks GTP 2 and knows our commands. False with `error`.
bool open_gtp(const std::string& command, const Config& config, GameContext& context,
              OpenedGame& opened, std::string& error);

// Where a program on an exec: or gtp: line writes its standard error:
// `config`'s file, else the trace (each line after `label`) when there is
// one, else nowhere. Never the console, which is the caller's.
ChildOptions child_options(const Config& config, Trace& trace, const std::string& label);

}  // namespace dazido

#endif
