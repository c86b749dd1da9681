// The entry points: one line and one game per process, kept in a single
// state object. Each entry point catches everything, so no exception crosses
// the C boundary, and reports its failure in one "dazido:" line.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "clock.h"
#include "config.h"
#include "dazido.h"
#include "game_core.h"
#include "game_record.h"
#include "gtp_game.h"
#include "line_spec.h"
#include "link.h"
#include "no_sigpipe.h"
#include "resend_timer.h"
#include "trace.h"
#include "transport.h"

namespace dazido {
namespace {

struct State {
    SteadyClock clock;
    Trace trace;
    GameRecord record;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<GameCore> link;  // the protocol core: GMP, or GTP on a gtp: line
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
        if (link) link->finish();
        link.reset();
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
    if (!state().link) return;
    for (const auto& warning : state().link->take_warnings()) report(warning);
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
    if (line_spec.kind == LineSpec::Kind::gtp) {
        if (!s.record.start(config.sgf, config.board_size, error)) report(error);
        s.link = open_gtp(line_spec.command, config, s.clock, s.trace,
                          s.record.enabled() ? &s.record : nullptr, tell, s.transport, error);
        if (!s.link) report(where + error);
        return result("initcom", s.link ? 1 : 0);
    }
    LineOptions options;
    options.baud = config.baud;
    options.child_grace_ms = static_cast<int>(config.second_ms);
    s.transport = open_transport(line_spec, options, error);
    if (!s.transport) {
        report(where + error);
        return result("initcom", 0);
    }
    if (!s.record.start(config.sgf, config.board_size, error)) report(error);

    LinkSettings settings;
    settings.board_size = config.board_size;
    settings.board_size_set = config.board_size_set;
    settings.newgame_timeout_ms = config.newgame_timeout_ms;
    settings.send_timeout_ms = config.send_timeout_ms;
    settings.notice_after_ms = static_cast<int>(config.second_ms);
    settings.listen_notice = listen_notice(line_spec);
    settings.wait_notice = wait_notice(line_spec, port, config.default_line);
    settings.first_resend_ms = first_wait_ms(line_spec.kind, config.baud);
    auto gmp = std::make_unique<GmpCore>(*s.transport, s.clock, settings, &s.trace,
                                         s.record.enabled() ? &s.record : nullptr);
    gmp->link().on_notice(tell);
    s.link = std::move(gmp);
    return result("initcom", 1);
}

// Where the game stands. An end of the game outranks the line's close that
// usually follows it.
int game_state() {
    const State& s = state();
    if (!s.link) return DAZIDO_STATE_NO_PORT;
    if (s.link->resigned()) return DAZIDO_STATE_RESIGNED;
    if (s.link->both_passed()) return DAZIDO_STATE_PASSED;
    if (s.link->line_gone()) return DAZIDO_STATE_LINE_CLOSED;
    return s.link->started() ? DAZIDO_STATE_PLAYING : DAZIDO_STATE_OPEN;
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
        if (!s.link) {
            report("newgame: no port is open");
            return result("newgame", 0);
        }
        bool ok = s.link->newgame(colour);
        dazido::report_warnings();
        if (!ok) report("newgame: " + s.link->error());
        return result("newgame", ok ? 1 : 0);
    });
}

extern "C" int DAZIDO_CALL sendxy(int x, int y) {
    return guarded("sendxy", [&] {
        auto& s = state();
        s.trace.line("call sendxy(" + std::to_string(x) + "," + std::to_string(y) + ")");
        if (!s.link) {
            report("sendxy: no port is open");
            return result("sendxy", 0);
        }
        bool ok = s.link->sendxy(x, y);
        dazido::report_warnings();
        if (!ok) report("sendxy: " + s.link->error());
        return result("sendxy", ok ? 1 : 0);
    });
}

extern "C" int DAZIDO_CALL receivexy(int* x, int* y) {
    return guarded("receivexy", [&] {
        auto& s = state();
        if (!s.link || !x || !y) {
            // Called again and again by design: say it once (until the next
            // initcom), and pace the caller as an idle call would.
            if (!s.receivexy_misuse_said)
                report(!s.link ? "receivexy: no port is open" : "receivexy: null pointer");
            s.receivexy_misuse_said = true;
            s.clock.sleep_ms(10);
            return 0;
        }
        bool was_gone = s.link->line_gone();
        bool got = s.link->receivexy(x, y);
        dazido::report_warnings();
        if (!was_gone && s.link->line_gone()) report("receivexy: " + s.link->error());
        // Idle calls are not traced: the program makes them without pause.
        if (!got) return 0;
        s.trace.line("receivexy -> " + std::to_string(*x) + "," + std::to_string(*y));
        return 1;
    });
}
