// A peer on a serial line that dies: unlike a socket or a child's pipe, a
// serial line does not close when the far end's program goes; it falls
// silent. The program opens a pseudo-terminal as its serial device; the peer
// (fault_peer) talks through the master side, which the test keeps open after
// killing the peer, as the wire stays plugged in. Each entry point then gives
// its zero only when its own time runs out (newgame: DAZIDO_TIMEOUT; sendxy:
// about 30 s), and the wait for a move goes on until the operator presses
// Escape. The terminal is restored and nothing is left behind, as always.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "pty_session.h"

namespace {

using namespace hardening;

constexpr int newgame_timeout_s = 5;
constexpr int sendxy_timeout_s = 30;
constexpr int margin_ms = 15000;

// The far end of a serial line: a pseudo-terminal whose slave side the
// program opens by name, with fault_peer on the master side.
class SerialPeer {
  public:
    explicit SerialPeer(const std::vector<std::string>& args) {
        char name[256] = {0};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        // The test holds a slave descriptor for the whole test (the master
        // would read EIO while no slave is open) but the peer must not.
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        device_ = name;
        pid_ = start_fault_peer("fd:" + std::to_string(master_), args);
    }
    ~SerialPeer() {
        kill_peer();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    const std::string& device() const { return device_; }
    // Kills the peer's program; the line itself stays open, and silent.
    void kill_peer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::string device_;
};

enum class Moment { newgame, sendxy, receivexy };

struct SilenceCase {
    const char* name;
    Moment moment;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilentSerialPeer : public ::testing::TestWithParam<SilenceCase> {};

void answer(PtySession& session, const std::string& prompt, const std::string& line) {
    ASSERT_TRUE(session.wait_for(prompt, 15000)) << session.output();
    session.type(line + "\r");
}

TEST_P(SilentSerialPeer, TimeLimitsThenOwnMessageOrEscape) {
    const SilenceCase& c = GetParam();
    const std::string dir = make_temp_dir("serial-peer");
    ASSERT_FALSE(dir.empty());
    const std::string marker = dir + "/marker";
    const char* moment = c.moment == Moment::newgame  ? "newgame"
                         : c.moment == Moment::sendxy ? "sendxy"
                                                      : "receivexy";
    SerialPeer peer({moment, "hang", marker});
    ASSERT_FALSE(peer.device().empty());

    PtyOptions o;
    o.argv = {program};
    o.env = {"DAZIDO_PORT1=" + peer.device(), "DAZIDO_TIMEOUT=" + std::to_string(newgame_timeout_s),
             library_path_setting()};
    o.cwd = dir;
    const std::string terminal_before = fresh_settings();
    PtySession session(o);
    ASSERT_TRUE(session.started());
    ASSERT_NO_FATAL_FAILURE(answer(session, "port_num:? ", "1"));
    ASSERT_NO_FATAL_FAILURE(answer(session, "color:? ", "1"));
    if (c.moment != Moment::newgame) {
        ASSERT_NO_FATAL_FAILURE(answer(session, " x= ", "4"));
        ASSERT_NO_FATAL_FAILURE(answer(session, " y= ", "4"));
    }
    ASSERT_TRUE(wait_for_file(marker, session, 30000)) << session.output();
    peer.kill_peer();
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
            // Silence is no error: the wait simply goes on.
            own_message = "end of game\r\n";
            session.pump(1000);
            session.type("\x1b");
            ASSERT_TRUE(session.wait_for(own_message, margin_ms)) << session.output();
            break;
    }
    const long long answered_ms = now_ms() - fault_at;

    ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);
    const std::string& screen = session.output();
    EXPECT_EQ(count_occurrences(screen, own_message), 1) << screen;
    std::string explanation;
    if (c.moment == Moment::receivexy) {
        EXPECT_EQ(screen.find("dazido: "), std::string::npos) << screen;
    } else {
        // The zero says which time limit ran out, on the last "dazido:" line
        // (a wait of newgame's is announced before).
        ASSERT_NE(screen.find("dazido: "), std::string::npos) << screen;
        explanation = screen.substr(screen.rfind("dazido: "));
        explanation = explanation.substr(0, explanation.find('\r'));
        EXPECT_NE(explanation.find(" within "), std::string::npos) << explanation;
    }
    std::cout << "[ timing   ] " << c.name << ": answered " << answered_ms
              << " ms after the peer died; " << explanation << "\n";
    EXPECT_EQ(settings_of(session.slave_name()), terminal_before);
    EXPECT_EQ(live_processes_of_session(session.pid()), std::vector<std::string>{});
}

const SilenceCase silence_cases[] = {
    {"DuringNewgame", Moment::newgame},
    {"DuringSendxy", Moment::sendxy},
    {"WhileProgramWaits", Moment::receivexy},
};

std::string case_name(const ::testing::TestParamInfo<SilenceCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, SilentSerialPeer, ::testing::ValuesIn(silence_cases), case_name);

}  // namespace
