// The real program and the real library in a pseudo-terminal, against a peer
// that fails at a chosen moment (fault_peer): killed, closing its end of a
// TCP connection, or, as an exec: child, exiting. Each time the entry point
// in progress gives its zero within its documented time, the program says so
// in its own words and ends, the terminal is given back as it was, and no
// process is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "pty_session.h"

namespace {

using namespace hardening;

// --- The cases ------------------------------------------------------------------

enum class Line { tcp, exec };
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

// Seconds newgame may wait for the peer in these tests; sendxy gives up by
// itself after about 30 s. The tests wait well past both before calling it a
// hang; a zero that comes from noticing the fault is expected long before.
constexpr int newgame_timeout_s = 20;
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

    PtyOptions options(const std::string& line) {
        PtyOptions o;
        o.argv = {program};
        // The real library, found through the program's run path.
        o.env = {"DAZIDO_PORT1=" + line, "DAZIDO_TIMEOUT=" + std::to_string(newgame_timeout_s),
                 library_path_setting()};
        o.cwd = dir_;
        return o;
    }

    static void answer(PtySession& session, const std::string& prompt, const std::string& line) {
        ASSERT_TRUE(session.wait_for(prompt, 15000)) << session.output();
        session.type(line + "\r");
    }

    std::string dir_;
    std::string marker_;
    std::string pidfile_;
};

TEST_P(PeerFaults, ZeroInTimeOwnMessageTerminalRestoredNothingLeft) {
    const FaultCase& c = GetParam();
    const std::string action = c.fault == Fault::killed   ? "hang"
                               : c.fault == Fault::closes ? "close"
                                                          : "exit";
    const std::vector<std::string> peer_args = {moment_word(c.moment), action, marker_, pidfile_};

    std::unique_ptr<TcpPeer> tcp;
    std::string line;
    if (c.line == Line::tcp) {
        tcp = std::make_unique<TcpPeer>(peer_args);
        ASSERT_GT(tcp->port(), 0);
        line = "tcp:127.0.0.1:" + std::to_string(tcp->port());
    } else {
        line = "exec:" + fault_peer + " stdio";
        for (const std::string& arg : peer_args) line += " " + arg;
    }

    const std::string terminal_before = fresh_settings();
    PtySession session(options(line));
    ASSERT_TRUE(session.started());
    ASSERT_NO_FATAL_FAILURE(answer(session, "port_num:? ", "1"));
    ASSERT_NO_FATAL_FAILURE(answer(session, "color:? ", c.colour));
    if (c.moment != Moment::newgame) {
        ASSERT_NO_FATAL_FAILURE(answer(session, " x= ", "4"));
        ASSERT_NO_FATAL_FAILURE(answer(session, " y= ", "4"));
    }
    ASSERT_TRUE(wait_for_file(marker_, session, 30000)) << session.output();
    if (c.fault == Fault::killed) {
        pid_t peer = read_pid(pidfile_);
        ASSERT_GT(peer, 0);
        kill(peer, SIGKILL);
    }
    const long long fault_at = now_ms();

    std::string own_message;
    switch (c.moment) {
        case Moment::newgame:
            own_message = "newgame timeout\r\n";
            ASSERT_TRUE(session.wait_for(own_message, newgame_timeout_s * 1000 + margin_ms))
                << session.output();
            break;
        case Moment::sendxy:
            own_message = "sendxy timeout\r\n";
            ASSERT_TRUE(session.wait_for(own_message, sendxy_timeout_s * 1000 + margin_ms))
                << session.output();
            break;
        case Moment::receivexy:
            // receivexy has no zero of its own for a lost line: it says so
            // once and goes on returning "no move"; the operator ends the
            // wait with Escape.
            own_message = "end of game\r\n";
            ASSERT_TRUE(session.wait_for("dazido: receivexy", margin_ms)) << session.output();
            session.pump(200);
            session.type("\x1b");
            ASSERT_TRUE(session.wait_for(own_message, margin_ms)) << session.output();
            break;
    }
    const long long answered_ms = now_ms() - fault_at;
    std::string explanation = session.output().substr(session.output().find("dazido: "));
    explanation = explanation.substr(0, explanation.find('\r'));
    // The zero came from the fault, not from a time limit running out (the
    // library's time-out reasons say "within ...").
    EXPECT_EQ(explanation.find(" within "), std::string::npos) << explanation;
    std::cout << "[ timing   ] " << c.name << ": answered " << answered_ms
              << " ms after the fault; " << explanation << "\n";

    ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);
    const std::string& screen = session.output();
    EXPECT_EQ(count_occurrences(screen, own_message), 1) << screen;
    // The library explains the zero in one line of its own.
    EXPECT_EQ(count_occurrences(screen, std::string("dazido: ") + moment_word(c.moment)), 1)
        << screen;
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
};

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, PeerFaults, ::testing::ValuesIn(fault_cases), case_name);

}  // namespace
