// SPDX-License-Identifier: MIT
// initcom's work: a line opened and the game set on it.
#include "open_game.h"

#include <utility>

#include "gmp_protocol.h"
#include "gtp_protocol.h"
#include "lines.h"
#include "resend_timer.h"

namespace dazido {

// Picks one of three destinations for the child's standard error, in order of precedence: a
// configured file first, then capture into the trace when tracing is on, else discard.
ChildOptions child_options(const Config& config, Trace& trace, const std::string& label) {
    ChildOptions options;
    // The grace is one configured second; open_gtp lowers it afterwards for engines.
    options.grace_ms = static_cast<int>(config.second_ms);
    if (!config.child_stderr.empty()) {
        options.stderr_to = ChildOptions::Stderr::file;
        options.stderr_path = config.child_stderr;
    } else if (trace.enabled()) {
        options.stderr_to = ChildOptions::Stderr::capture;
        // The lambda holds `trace` by reference and copies `label`, so the Trace must outlive the
        // child whose lines it receives.
        options.stderr_capture = [&trace, label](const std::string& line) {
            trace.line(label + line);
        };
    } else {
        options.stderr_to = ChildOptions::Stderr::discard;
    }
    return options;
}

bool open_gmp(const LineSpec& line_spec, int port, const Config& config, GameContext& context,
              OpenedGame& opened, std::string& error) {
    // The line is opened before the record is started, so a line that fails to open never starts a
    // record.
    opened.transport = open_transport(
        line_spec, config.baud, child_options(config, context.trace, "program stderr: "), error);
    if (!opened.transport) return false;
    // A record that cannot start only goes to `report`; opening carries on and the game is still
    // played.
    if (!context.record.start(config.sgf, config.board_size, error)) context.report(error);

    GmpSettings settings;
    settings.board_size = config.board_size;
    settings.board_size_set = config.board_size_set;
    settings.newgame_timeout_ms = config.newgame_timeout_ms;
    settings.send_timeout_ms = config.send_timeout_ms;
    settings.notice_after_ms = static_cast<int>(config.second_ms);
    settings.listen_notice = listen_notice(line_spec);
    settings.wait_notice = wait_notice(line_spec, port, config.default_line);
    settings.first_resend_ms = first_wait_ms(line_spec.kind, config.baud);
    // The game gets a reference to the transport and a record pointer only when recording is
    // enabled, null otherwise.
    opened.game = gmp_game(*opened.transport, context.clock, settings, &context.trace,
                           context.record.enabled() ? &context.record : nullptr);
    opened.game->on_notice(context.tell);
    return true;
}

bool open_gtp(const std::string& command, const Config& config, GameContext& context,
              OpenedGame& opened, std::string& error) {
    // Unlike open_gmp, the record is started here before the engine is run at all.
    if (!context.record.start(config.sgf, config.board_size, error)) context.report(error);
    GtpSettings settings;
    settings.board_size = config.board_size;
    settings.komi = config.komi;
    settings.first_answer_ms = config.newgame_timeout_ms;
    // Thirty configured seconds, e.g. a second_ms of 1000 gives 30000 ms for each later answer.
    settings.answer_ms = 30 * config.second_ms;
    settings.quit_ms = static_cast<int>(config.second_ms);
    settings.notice_after_ms = static_cast<int>(config.second_ms);
    settings.engine = "gtp:" + command;

    ChildOptions options = child_options(config, context.trace, "engine stderr: ");
    // closecom asks the engine to quit and waits for it (finish()): a short
    // grace after that is enough.
    options.grace_ms = 100;
    opened.transport = open_child(command, error, options);
    if (!opened.transport) {
        // open_child prefixes its errors with "exec:"; this renames the line in the message, e.g.
        // "exec: foo: command not found" becomes "gtp: foo: command not found".
        if (error.compare(0, 5, "exec:") == 0) error = "gtp:" + error.substr(5);
        return false;
    }
    GameRecord* record = context.record.enabled() ? &context.record : nullptr;
    if (record) record->set_komi(settings.komi);
    opened.game = gtp_game(*opened.transport, context.clock, settings, &context.trace, record,
                           context.tell, error);
    // When gtp_game yields no game (it fills `error`), the transport is closed and reset, so the
    // caller is never left holding a line without a game.
    if (!opened.game) {
        opened.transport->close();
        opened.transport.reset();
        return false;
    }
    return true;
}

}  // namespace dazido
