// SPDX-License-Identifier: MIT
// The C boundary: the entry points over one line and one game per process,
// kept in a single state object (open_game.cpp turns a line into the game).
// Each entry point catches everything, so no exception crosses
// the C boundary, and reports its failure in one "dazido:" line.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "clock.h"
#include "config.h"
#include "dazido.h"
#include "game.h"
#include "game_record.h"
#include "line_spec.h"
#include "no_sigpipe.h"
#include "open_game.h"
#include "trace.h"
#include "transport.h"

namespace dazido {
namespace {

struct State {
    SteadyClock clock;
    Trace trace;
    GameRecord record;
    // The line and the game on it (GMP, or GTP on a gtp: line); the game
    // borrows the line.
    std::unique_ptr<Transport> transport;
    std::unique_ptr<Game> game;
    // receivexy without an open port (or with a null pointer) has said so
    // since the last initcom.
    bool receivexy_misuse_said = false;
    // The text of the last "dazido:" line, for dazido_reason; kept even when
    // DAZIDO_QUIET silences the line itself.
    std::string reason;

    // Destroyed at process exit: a line still open (a child program behind
    // it) is closed and reaped even when closecom was never called.
    ~State() { shut(); }

    void shut() {
        if (game) game->finish();
        game.reset();
        if (transport) transport->close();
        transport.reset();
    }
};

State& state() {
    static State s;
    return s;
}

// One "dazido:" line on standard error, unless DAZIDO_QUIET asks for
// silence. Standard error may be a pipe nobody reads any more: the line is
// then lost, never the host process.
void say(const std::string& text) {
    state().reason = text;
    if (quiet()) return;
    without_sigpipe([&] {
        std::fprintf(stderr, "dazido: %s\n", text.c_str());
        std::fflush(stderr);
    });
}

void report(const std::string& text) {
    state().trace.line("error: " + text);
    say(text);
}

// A wait or an end the caller would otherwise sit through in silence: told
// on standard error like a failure (DAZIDO_QUIET silences it too).
void tell(const std::string& text) {
    state().trace.line("notice: " + text);
    say(text);
}

void report_warnings() {
    std::string failure = state().record.take_failure();
    if (!failure.empty()) report(failure);
    if (!state().game) return;
    for (const auto& warning : state().game->take_warnings()) report(warning);
}

int result(const char* call, int value) {
    state().trace.line(std::string("return ") + call + " " + std::to_string(value));
    return value;
}

// Runs the body of the entry point `call` so that no exception crosses the C
// boundary: a failure is reported in one "dazido: <call>: ..." line and the
// call returns 0.
template <typename Body>
int guarded(const char* call, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        report(std::string(call) + ": " + e.what());
    } catch (...) {
        report(std::string(call) + ": unexpected failure");
    }
    return 0;
}

int open_port(int port) {
    State& s = state();
    s.shut();
    s.receivexy_misuse_said = false;
    s.reason.clear();
    const std::string where = "port " + std::to_string(port) + ": ";
    Config config;
    std::string error;
    if (!load_config(port, config, error)) {
        report(where + error);
        return 0;
    }
    s.trace.close();
    if (!s.trace.open(config.trace, error)) report(error);  // a trace must not stop the game
    s.trace.line("call initcom(" + std::to_string(port) + ") line " + config.line);

    LineSpec line_spec;
    if (!parse_line_spec(config.line, line_spec, error)) {
        report(where + error);
        return result("initcom", 0);
    }
    GameContext context{s.clock, s.trace, s.record, tell, report};
    OpenedGame opened;
    const bool ok = line_spec.kind == LineSpec::Kind::gtp
                        ? open_gtp(line_spec.command, config, context, opened, error)
                        : open_gmp(line_spec, port, config, context, opened, error);
    if (!ok) {
        report(where + error);
        return result("initcom", 0);
    }
    s.transport = std::move(opened.transport);
    s.game = std::move(opened.game);
    return result("initcom", 1);
}

// Where the game stands, as dazido.h numbers it.
int game_state() {
    const State& s = state();
    if (!s.game) return DAZIDO_STATE_NO_PORT;
    switch (s.game->stage()) {
        case Game::Stage::open:
            return DAZIDO_STATE_OPEN;
        case Game::Stage::playing:
            return DAZIDO_STATE_PLAYING;
        case Game::Stage::passed:
            return DAZIDO_STATE_PASSED;
        case Game::Stage::resigned:
            return DAZIDO_STATE_RESIGNED;
        case Game::Stage::line_closed:
            return DAZIDO_STATE_LINE_CLOSED;
    }
    return DAZIDO_STATE_NO_PORT;
}

}  // namespace
}  // namespace dazido

using dazido::guarded;
using dazido::report;
using dazido::result;
using dazido::state;

extern "C" int DAZIDO_CALL initcom(int port) {
    return guarded("initcom", [&] { return dazido::open_port(port); });
}

extern "C" const char* DAZIDO_CALL dazido_version(void) { return DAZIDO_VERSION_TEXT; }

extern "C" int DAZIDO_CALL dazido_state(void) {
    try {
        return dazido::game_state();
    } catch (...) {
        return DAZIDO_STATE_NO_PORT;
    }
}

extern "C" const char* DAZIDO_CALL dazido_reason(void) { return state().reason.c_str(); }

extern "C" int DAZIDO_CALL closecom(void) {
    try {
        state().trace.line("call closecom()");
        state().shut();
        state().trace.line("return closecom 1");
        state().trace.close();
    } catch (...) {
        // Closing must not fail: whatever went wrong, the line is gone.
    }
    return 1;
}

extern "C" int DAZIDO_CALL newgame(int colour) {
    return guarded("newgame", [&] {
        auto& s = state();
        s.trace.line("call newgame(" + std::to_string(colour) + ")");
        if (!s.game) {
            report("newgame: no port is open");
            return result("newgame", 0);
        }
        bool ok = s.game->newgame(colour);
        dazido::report_warnings();
        if (!ok) report("newgame: " + s.game->error());
        return result("newgame", ok ? 1 : 0);
    });
}

extern "C" int DAZIDO_CALL sendxy(int x, int y) {
    return guarded("sendxy", [&] {
        auto& s = state();
        s.trace.line("call sendxy(" + std::to_string(x) + "," + std::to_string(y) + ")");
        if (!s.game) {
            report("sendxy: no port is open");
            return result("sendxy", 0);
        }
        bool ok = s.game->sendxy(x, y);
        dazido::report_warnings();
        if (!ok) report("sendxy: " + s.game->error());
        return result("sendxy", ok ? 1 : 0);
    });
}

extern "C" int DAZIDO_CALL receivexy(int* x, int* y) {
    return guarded("receivexy", [&] {
        auto& s = state();
        if (!s.game || !x || !y) {
            // Called again and again by design: say it once (until the next
            // initcom), and pace the caller as an idle call would.
            if (!s.receivexy_misuse_said)
                report(!s.game ? "receivexy: no port is open" : "receivexy: null pointer");
            s.receivexy_misuse_said = true;
            s.clock.sleep_ms(10);
            return 0;
        }
        bool was_gone = s.game->line_gone();
        bool got = s.game->receivexy(x, y);
        dazido::report_warnings();
        if (!was_gone && s.game->line_gone()) report("receivexy: " + s.game->error());
        // Idle calls are not traced: the program makes them without pause.
        if (!got) return 0;
        s.trace.line("receivexy -> " + std::to_string(*x) + "," + std::to_string(*y));
        return 1;
    });
}
