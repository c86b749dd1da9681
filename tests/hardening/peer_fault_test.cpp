// SPDX-License-Identifier: MIT
// The real program and the real library in a pseudo-terminal, against a peer
// that fails at a chosen moment (fault_peer): killed, closing its end of a
// TCP connection, or, as an exec: child, exiting. On a socket or a child's
// pipe the entry point in progress gives its zero as soon as it notices,
// long before its time limit, and explains the fault. A serial line does
// not close when the far end's program dies; it falls silent: there each
// entry point gives its zero only when its own time runs out (newgame:
// DAZIDO_TIMEOUT; sendxy: its 30 s; both shortened here by the test aid
// DAZIDO_TEST_SECOND_MS; the 30 s value itself is proved on a fake clock in
// link_test), and the wait for a move goes on until the operator presses
// Escape. Every time, the program says so in its own words and ends, the
// terminal is given back as it was, and no process is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "program_harness.h"
#include "pty_session.h"
#include "vocabulary.h"

namespace {

using namespace hardening;

// --- The cases ------------------------------------------------------------------

// serial: a pseudo-terminal the program opens as its serial device, the
// peer on the master side, kept open after the peer dies.
enum class Line { tcp, exec, serial };
enum class Moment { newgame, sendxy, receivexy };
enum class Fault { killed, closes, exits };

struct FaultCase {
    const char* name;
    Line line;
    Moment moment;
    Fault fault;
    const char* colour = "1";  // the program's; the peer takes the other
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const char* moment_word(Moment m) {
    return m == Moment::newgame ? "newgame" : m == Moment::sendxy ? "sendxy" : "receivexy";
}

// Seconds newgame may wait for the peer: on a socket or a pipe the zero that
// comes from noticing the fault is expected long before; on the silent
// serial line the limit itself ends the wait. There a second of the limits
// lasts 20 ms: newgame waits 0.2 s for a peer that is gone, or 2 s for the
// set-up when the fault comes later, and sendxy 0.6 s. The tests wait well
// past the limits before calling it a hang.
constexpr int newgame_timeout_s = 20;
constexpr int serial_second_ms = 20;
constexpr int sendxy_timeout_s = 30;
constexpr int margin_ms = 15000;

class PeerFaults : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir("peer-fault");
        ASSERT_FALSE(dir_.empty());
        marker_ = dir_ + "/marker";
        pidfile_ = dir_ + "/peer.pid";
    }

    PtyOptions options(const std::string& line, bool serial, Moment moment) {
        PtyOptions o;
        o.argv = {program};
        // The real library, found through the program's run path.
        const int timeout_s = !serial ? newgame_timeout_s : moment == Moment::newgame ? 10 : 100;
        o.env = {"DAZIDO_PORT1=" + line, "DAZIDO_TIMEOUT=" + std::to_string(timeout_s),
                 library_path_setting()};
        if (serial) o.env.push_back("DAZIDO_TEST_SECOND_MS=" + std::to_string(serial_second_ms));
        o.cwd = dir_;
        return o;
    }

    std::string dir_;
    std::string marker_;
    std::string pidfile_;
};

TEST_P(PeerFaults, ZeroInTimeOwnMessageTerminalRestoredNothingLeft) {
    const FaultCase& c = GetParam();
    const bool serial = c.line == Line::serial;
    const std::string action = c.fault == Fault::killed   ? "hang"
                               : c.fault == Fault::closes ? "close"
                                                          : "exit";
    const std::vector<std::string> peer_args = {moment_word(c.moment), action, marker_, pidfile_};

    std::unique_ptr<TcpPeer> tcp;
    std::unique_ptr<SerialPeer> serial_peer;
    std::string line;
    if (c.line == Line::tcp) {
        tcp = std::make_unique<TcpPeer>(peer_args);
        ASSERT_GT(tcp->port(), 0);
        line = "tcp:127.0.0.1:" + std::to_string(tcp->port());
    } else if (serial) {
        serial_peer = std::make_unique<SerialPeer>(peer_args);
        ASSERT_FALSE(serial_peer->device().empty());
        line = serial_peer->device();
    } else {
        line = "exec:" + fault_peer + " stdio";
        for (const std::string& arg : peer_args) line += " " + arg;
    }

    const std::string terminal_before = fresh_settings();
    PtySession session(options(line, serial, c.moment));
    ASSERT_TRUE(session.started());
    ASSERT_NO_FATAL_FAILURE(start_game(session, "1", c.colour));
    if (c.moment != Moment::newgame) {
        // Our move goes out once the peer's set-up is over, or the peer would
        // acknowledge it there.
        ASSERT_TRUE(wait_for_file(marker_ + ".game", session, 30000)) << session.output();
        ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::x_prompt, "4"));
        ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::y_prompt, "4"));
    }
    ASSERT_TRUE(wait_for_file(marker_, session, 30000)) << session.output();
    if (serial) {
        serial_peer->kill_peer();  // the line stays open, and silent
    } else if (c.fault == Fault::killed) {
        pid_t peer = read_pid(pidfile_);
        ASSERT_GT(peer, 0);
        kill(peer, SIGKILL);
    }
    const long long fault_at = now_ms();

    std::string own_message;
    switch (c.moment) {
        case Moment::newgame:
            own_message = dialogue::newgame_timeout + "\r\n";
            ASSERT_TRUE(session.wait_for(own_message, newgame_timeout_s * 1000 + margin_ms))
                << session.output();
            break;
        case Moment::sendxy:
            own_message = dialogue::sendxy_timeout + "\r\n";
            ASSERT_TRUE(session.wait_for(own_message, sendxy_timeout_s * 1000 + margin_ms))
                << session.output();
            break;
        case Moment::receivexy:
            // receivexy has no zero of its own for a lost line: it says so
            // once and goes on returning "no move" (on the silent serial
            // line it says nothing: silence is no error); the operator ends
            // the wait with Escape.
            own_message = dialogue::end_of_game + "\r\n";
            if (serial)
                session.pump(1000);
            else
                ASSERT_TRUE(session.wait_for("dazido: receivexy", margin_ms)) << session.output();
            session.pump(200);
            session.type("\x1b");
            ASSERT_TRUE(session.wait_for(own_message, margin_ms)) << session.output();
            break;
    }
    const long long answered_ms = now_ms() - fault_at;

    ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status())) << ending(session.exit_status());
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);
    const std::string& screen = session.output();
    EXPECT_EQ(count_occurrences(screen, own_message), 1) << screen;
    std::string explanation;
    if (serial && c.moment == Moment::receivexy) {
        // (newgame may have told what it waited for; the game says nothing.)
        const std::string game = screen.substr(screen.find(dialogue::game_starts));
        EXPECT_EQ(game.find("dazido: "), std::string::npos) << screen;
    } else if (serial) {
        // The zero says which time limit ran out, on the last "dazido:"
        // line (a wait of newgame's is announced before).
        ASSERT_NE(screen.find("dazido: "), std::string::npos) << screen;
        explanation = screen.substr(screen.rfind("dazido: "));
        explanation = explanation.substr(0, explanation.find('\r'));
        EXPECT_NE(explanation.find(" within "), std::string::npos) << explanation;
        EXPECT_EQ(count_occurrences(screen, std::string("dazido: ") + moment_word(c.moment)), 1)
            << screen;
    } else {
        explanation = screen.substr(screen.find("dazido: "));
        explanation = explanation.substr(0, explanation.find('\r'));
        // The zero came from the fault, not from a time limit running out
        // (the library's time-out reasons say "within ...").
        EXPECT_EQ(explanation.find(" within "), std::string::npos) << explanation;
        // The library explains the zero in one line of its own.
        EXPECT_EQ(count_occurrences(screen, std::string("dazido: ") + moment_word(c.moment)), 1)
            << screen;
    }
    std::cout << "[ timing   ] " << c.name << ": answered " << answered_ms
              << " ms after the fault; " << explanation << "\n";
    EXPECT_EQ(settings_of(session.slave_name()), terminal_before);
    EXPECT_EQ(live_processes_of_session(session.pid()), std::vector<std::string>{});
}

const FaultCase fault_cases[] = {
    {"TcpPeerKilledDuringNewgame", Line::tcp, Moment::newgame, Fault::killed},
    {"TcpPeerKilledDuringSendxy", Line::tcp, Moment::sendxy, Fault::killed},
    {"TcpPeerKilledWhileProgramWaits", Line::tcp, Moment::receivexy, Fault::killed},
    {"TcpPeerClosesDuringNewgame", Line::tcp, Moment::newgame, Fault::closes},
    {"TcpPeerClosesWhileProgramAsWhiteAwaitsTheGame", Line::tcp, Moment::newgame, Fault::closes,
     "2"},
    {"TcpPeerClosesDuringSendxy", Line::tcp, Moment::sendxy, Fault::closes},
    {"TcpPeerClosesWhileProgramWaits", Line::tcp, Moment::receivexy, Fault::closes},
    {"ExecChildExitsDuringNewgame", Line::exec, Moment::newgame, Fault::exits},
    {"ExecChildKilledWhileProgramAsWhiteAwaitsTheGame", Line::exec, Moment::newgame, Fault::killed,
     "2"},
    {"ExecChildExitsDuringSendxy", Line::exec, Moment::sendxy, Fault::exits},
    {"ExecChildExitsWhileProgramWaits", Line::exec, Moment::receivexy, Fault::exits},
    {"ExecChildKilledDuringSendxy", Line::exec, Moment::sendxy, Fault::killed},
    {"ExecChildKilledWhileProgramWaits", Line::exec, Moment::receivexy, Fault::killed},
    {"SerialPeerDiesDuringNewgame", Line::serial, Moment::newgame, Fault::killed},
    {"SerialPeerDiesDuringSendxy", Line::serial, Moment::sendxy, Fault::killed},
    {"SerialPeerDiesWhileProgramWaits", Line::serial, Moment::receivexy, Fault::killed},
};

INSTANTIATE_TEST_SUITE_P(Faults, PeerFaults, ::testing::ValuesIn(fault_cases),
                         case_name<FaultCase>);

}  // namespace
