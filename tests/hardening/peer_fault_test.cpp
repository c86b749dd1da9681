// The real program and the real library in a pseudo-terminal, against a peer
// that fails at a chosen moment (fault_peer): killed, closing its end of a
// TCP connection, or, as an exec: child, exiting. Each time the entry point
// in progress gives its zero within its documented time, the program says so
// in its own words and ends, the terminal is given back as it was, and no
// process is left behind. A peer that floods the line with random bytes
// neither crashes the program nor grows its memory, and Escape still ends
// the wait.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

const std::string program = GOCOMTEST_BIN;
const std::string fault_peer = FAULT_PEER;

// The program finds the real library through its run path. A sanitizer
// build cannot: the sanitizer's runtime makes the dlopen call on the
// program's behalf, and the loader then searches the runtime's run path, not
// the program's. There the library's folder is named outright.
std::string library_path_setting() {
#ifdef SANITIZED_BUILD
    return "LD_LIBRARY_PATH=" DAZIDO_LIB_DIR;
#else
    return "LD_LIBRARY_PATH=";
#endif
}

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// --- The terminal's settings ------------------------------------------------

std::string settings_text(const termios& t) {
    std::ostringstream out;
    out << std::hex << t.c_iflag << ":" << t.c_oflag << ":" << t.c_cflag << ":" << t.c_lflag;
    for (int i = 0; i < NCCS; ++i) out << ":" << static_cast<unsigned>(t.c_cc[i]);
    return out.str();
}

std::string settings_of(const std::string& slave) {
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return "unreadable";
    termios t{};
    std::string text = tcgetattr(fd, &t) == 0 ? settings_text(t) : "unreadable";
    close(fd);
    return text;
}

// What every fresh pseudo-terminal starts with, and so what the program's
// terminal must be left with.
std::string fresh_settings() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "none";
    termios t{};
    tcgetattr(slave, &t);
    close(master);
    close(slave);
    return settings_text(t);
}

// --- Processes ----------------------------------------------------------------

// Live (not zombie) processes of session `sid`, as "pid command" lines. The
// program leads its own session in the pty, and every process it starts
// stays in that session unless it leaves on purpose.
std::vector<std::string> live_processes_of_session(pid_t sid) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream fields(text.substr(close_paren + 2));
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        fields >> state >> ppid >> pgrp >> session;
        if (session == sid && state != 'Z')
            found.push_back(std::to_string(pid) + " " + text.substr(0, close_paren + 1));
    }
    closedir(proc);
    return found;
}

// Resident memory of a process in KiB, or -1.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

bool wait_for_file(const std::string& path, PtySession& session, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while (access(path.c_str(), F_OK) != 0) {
        if (now_ms() > deadline) return false;
        session.pump(20);  // keep reading the screen meanwhile
    }
    return true;
}

pid_t read_pid(const std::string& path) {
    std::ifstream file(path);
    long pid = 0;
    file >> pid;
    return static_cast<pid_t>(pid);
}

// A peer on TCP: fault_peer started by the test, accepting on a loopback port
// chosen by the system. The test ends and reaps it in any case.
class TcpPeer {
public:
    TcpPeer(const std::vector<std::string>& args) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) close(listener);
            return;
        }
        port_ = ntohs(address.sin_port);
        std::vector<std::string> argv = {fault_peer, "listen-fd:" + std::to_string(listener)};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(listener);
    }
    ~TcpPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    int port_ = 0;
    pid_t pid_ = -1;
};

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
    const std::string action = c.fault == Fault::killed ? "hang"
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
    {"ExecChildKilledWhileProgramAsWhiteAwaitsTheGame", Line::exec, Moment::newgame,
     Fault::killed, "2"},
    {"ExecChildExitsDuringSendxy", Line::exec, Moment::sendxy, Fault::exits},
    {"ExecChildExitsWhileProgramWaits", Line::exec, Moment::receivexy, Fault::exits},
    {"ExecChildKilledDuringSendxy", Line::exec, Moment::sendxy, Fault::killed},
    {"ExecChildKilledWhileProgramWaits", Line::exec, Moment::receivexy, Fault::killed},
};

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, PeerFaults, ::testing::ValuesIn(fault_cases), case_name);

// A peer that floods the line with random bytes for as long as the program
// waits: the program's memory stays flat, no move is invented, and Escape
// still ends the wait at once.
TEST(HostilePeer, RandomBytesAtFullSpeedForTenSeconds) {
    const std::string dir = make_temp_dir("hostile");
    ASSERT_FALSE(dir.empty());
    const std::string marker = dir + "/marker";
    TcpPeer peer({"receivexy", "hostile:60", marker, dir + "/peer.pid"});
    ASSERT_GT(peer.port(), 0);

    PtyOptions o;
    o.argv = {program};
    o.env = {"DAZIDO_PORT1=tcp:127.0.0.1:" + std::to_string(peer.port()),
             "DAZIDO_TIMEOUT=" + std::to_string(newgame_timeout_s), library_path_setting()};
#ifdef SANITIZED_BUILD
    // AddressSanitizer keeps freed memory aside (256 MiB by default) to catch
    // late uses; with a smaller reserve, memory that grows is still a leak
    // and not the sanitizer's bookkeeping.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=4");
#endif
    o.cwd = dir;
    const std::string terminal_before = fresh_settings();
    PtySession session(o);
    ASSERT_TRUE(session.started());
    for (auto [prompt, line] : {std::pair<const char*, const char*>{"port_num:? ", "1"},
                                {"color:? ", "1"}, {" x= ", "4"}, {" y= ", "4"}}) {
        ASSERT_TRUE(session.wait_for(prompt, 15000)) << session.output();
        session.type(std::string(line) + "\r");
    }
    ASSERT_TRUE(wait_for_file(marker, session, 30000)) << session.output();

    // Ten seconds of flood, memory looked at once a second.
    session.pump(1000);
    const long first_kib = resident_kib(session.pid());
    long last_kib = first_kib, most_kib = first_kib;
    for (int second = 1; second < 10; ++second) {
        session.pump(1000);
        last_kib = resident_kib(session.pid());
        most_kib = std::max(most_kib, last_kib);
    }
    std::cout << "[ memory   ] resident " << first_kib << " KiB after 1 s of flood, " << last_kib
              << " KiB after 10 s, at most " << most_kib << " KiB\n";

    session.type("\x1b");
    ASSERT_TRUE(session.wait_for("end of game\r\n", margin_ms)) << session.output();
    ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);

    // The flood was real: the peer counts what the line took.
    ASSERT_TRUE(wait_for_file(marker + ".sent", session, 10000));
    unsigned long long flood_bytes = 0;
    std::ifstream(marker + ".sent") >> flood_bytes;
    std::cout << "[ flood    ] " << flood_bytes << " random bytes sent\n";
    EXPECT_GT(flood_bytes, 1000000u);

    ASSERT_GT(first_kib, 0);
    // Flat, not merely bounded by the run's length: a leak of even a few
    // bytes per packet start would pass 32 MiB in ten seconds of this flood.
    EXPECT_LT(most_kib - first_kib, 32 * 1024);
    EXPECT_EQ(session.output().find(" x,y = "), std::string::npos) << "a move was invented";
    EXPECT_EQ(settings_of(session.slave_name()), terminal_before);
    EXPECT_EQ(live_processes_of_session(session.pid()), std::vector<std::string>{});
}

}  // namespace
