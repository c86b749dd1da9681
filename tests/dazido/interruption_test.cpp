// SPDX-License-Identifier: MIT
// The library's waits and writes under the two things a host process meets
// every day: signals (a window resize, a stop and continue) arriving while a
// call waits, and a reader that has gone away. A signal handler is installed
// as the program installs its own (SA_RESTART, which poll() ignores), and a
// storm of signals hits the waiting thread; every wait must still run to its
// real end. Writes to a closed pipe must fail quietly, never raise SIGPIPE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "clock.h"
#include "dazido.h"
#include "gmp_protocol.h"
#include "line_spec.h"
#include "lines.h"
#include "os.h"
#include "posix/fd_line.h"
#include "transport.h"

namespace {

using test_os::listen_on_loopback;
using test_os::unused_port;

using namespace std::chrono_literals;

std::atomic<int> signals_seen{0};

void on_signal(int) { ++signals_seen; }

// Sends SIGWINCH to one thread every 2 ms for as long as it lives, with a
// handler installed the way the program installs its own.
class SignalStorm {
  public:
    explicit SignalStorm(pthread_t target) : target_(target) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &sa, &previous_);
        signals_seen = 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                pthread_kill(target_, SIGWINCH);
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~SignalStorm() {
        stop_ = true;
        thread_.join();
        sigaction(SIGWINCH, &previous_, nullptr);
    }

  private:
    pthread_t target_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    struct sigaction previous_ {};
};

int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

std::string read_all(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void clear_settings() {
    for (const char* name : {"DAZIDO_PORT1", "DAZIDO_BAUD", "DAZIDO_BOARDSIZE", "DAZIDO_TIMEOUT",
                             "DAZIDO_QUIET", "DAZIDO_TRACE", "DAZIDO_SGF"})
        ::unsetenv(name);
}

// The program's side of a whole exchange while signals rain on it: the
// library listens, the peer connects late; newgame, sendxy and receivexy
// each wait through the storm and none reports a failure.
TEST(Interruptions, SignalsDuringTheListenWaitAndTheGameAreNoFailure) {
    clear_settings();
    const int port = unused_port();
    ::setenv("DAZIDO_PORT1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::setenv("DAZIDO_TIMEOUT", "20", 1);
    const std::string trace = test_os::make_temp_dir("interruptions") + "/game.trace";
    ::setenv("DAZIDO_TRACE", trace.c_str(), 1);
    ASSERT_EQ(initcom(1), 1);

    std::string peer_error;
    std::thread peer([&] {
        std::this_thread::sleep_for(400ms);  // the library waits for us meanwhile
        int fd = connect_to(port);
        if (fd < 0) {
            peer_error = "cannot connect";
            return;
        }
        dazido::FdLine line(fd, true, "peer");
        dazido::SteadyClock clock;
        dazido::GmpSettings settings;
        settings.newgame_timeout_ms = 10000;
        auto gmp_side = dazido::gmp_game(line, clock, settings);
        dazido::Game& gmp = *gmp_side;
        if (!gmp.newgame(2)) {
            peer_error = "newgame: " + gmp.error();
            return;
        }
        int x = 0, y = 0;
        auto give_up = clock.now_ms() + 10000;
        while (!gmp.receivexy(&x, &y) && clock.now_ms() < give_up) {
        }
        std::this_thread::sleep_for(300ms);  // the library's receivexy polls meanwhile
        if (!gmp.sendxy(16, 16)) peer_error = "sendxy: " + gmp.error();
        for (int i = 0; i < 20; ++i) gmp.receivexy(&x, &y);  // let the last OK arrive
    });

    {
        SignalStorm storm(pthread_self());
        EXPECT_EQ(newgame(1), 1) << read_all(trace);
        EXPECT_EQ(sendxy(4, 4), 1) << read_all(trace);
        int x = 0, y = 0;
        auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!receivexy(&x, &y) && std::chrono::steady_clock::now() < give_up) {
        }
        EXPECT_EQ(x, 16);
        EXPECT_EQ(y, 16);
        // The storm did reach the waiting thread, again and again. (How often
        // depends on the machine's load: a busy one wakes the storm less.)
        EXPECT_GE(signals_seen, 10);
    }
    peer.join();
    EXPECT_EQ(peer_error, "");
    closecom();
    EXPECT_EQ(read_all(trace).find("error:"), std::string::npos) << read_all(trace);
}

// Each wait of a line, one by one: the wait resumes after every signal and
// ends at its real end (the bytes, the room, the connection), not early.
TEST(Interruptions, LineWaitsResumeWithTheTimeLeft) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    dazido::FdLine line(pair[0], true, "line");
    const pthread_t self = pthread_self();

    {  // read: the bytes come after 300 ms of signals
        std::thread peer([&] {
            std::this_thread::sleep_for(300ms);
            (void)!::write(pair[1], "\x01\xa1\xa0\x80", 4);
        });
        SignalStorm storm(self);
        std::uint8_t buffer[16];
        EXPECT_EQ(line.read(buffer, sizeof buffer, 5000), 4) << line.error();
        peer.join();
    }
    {  // write: the line is full; the peer makes room after 300 ms
        std::uint8_t junk[4096] = {};
        while (::send(pair[0], junk, sizeof junk, MSG_NOSIGNAL) > 0) {
        }
        std::thread peer([&] {
            std::this_thread::sleep_for(300ms);
            while (::read(pair[1], junk, sizeof junk) > 0) {
            }
        });
        SignalStorm storm(self);
        const std::uint8_t packet[4] = {0x01, 0xa1, 0xa0, 0x80};
        EXPECT_TRUE(line.write(packet, 4)) << line.error();
        peer.join();
    }
    ::close(pair[1]);

    {  // connect: the listener's queue is full, so the handshake waits for room
        int port = 0;
        int listener = listen_on_loopback(port, 0);
        ASSERT_GE(listener, 0);
        int filler = connect_to(port);  // takes the one place in the queue
        ASSERT_GE(filler, 0);
        std::thread host([&] {
            std::this_thread::sleep_for(300ms);
            for (int i = 0; i < 2; ++i) {  // the filler, then (after a retry) ours
                int fd = -1;
                for (int tries = 0; fd < 0 && tries < 500; ++tries) {
                    fd = ::accept(listener, nullptr, nullptr);
                    if (fd < 0) std::this_thread::sleep_for(10ms);
                }
                if (fd >= 0) ::close(fd);
            }
        });
        ::fcntl(listener, F_SETFL, O_NONBLOCK);
        dazido::LineSpec tcp_line;
        std::string error;
        ASSERT_TRUE(
            dazido::parse_line_spec("tcp:127.0.0.1:" + std::to_string(port), tcp_line, error));
        std::unique_ptr<dazido::Transport> tcp;
        {
            SignalStorm storm(self);
            tcp = dazido::open_transport(tcp_line, 9600, dazido::ChildOptions{}, error);
        }
        EXPECT_TRUE(tcp) << error;
        host.join();
        ::close(filler);
        ::close(listener);
    }
}

// Runs `body` in a child process with SIGPIPE at its default action and
// standard error into `stderr_path` ("" for a pipe whose reader has gone);
// returns the child's wait status.
int in_child(const std::string& stderr_path, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        if (stderr_path.empty()) {
            int pipe_fds[2];
            if (::pipe(pipe_fds) != 0) std::_Exit(90);
            ::close(pipe_fds[0]);
            ::dup2(pipe_fds[1], 2);
        } else {
            int fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
        }
        std::_Exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// A peer that accepts and hangs up at once (or gives up after 10 s, when the
// host died before it connected).
std::thread hang_up_peer(int listener) {
    return std::thread([listener] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) ::close(fd);
    });
}

// The host lives on when the library's writes meet a reader that has gone:
// the line (a pipe), standard error (a pipe), or a trace on standard error.
TEST(Interruptions, WritesToAClosedReaderNeverKillTheHost) {
    clear_settings();
    const std::string dir = test_os::make_temp_dir("closed-reader") + "/";
    {  // a line that is a pipe with nobody reading it
        int status = in_child(dir + "dazido_pipe_line.err", [] {
            int pipe_fds[2];
            if (::pipe(pipe_fds) != 0) return 91;
            ::close(pipe_fds[0]);
            dazido::FdLine line(pipe_fds[1], false, "pipe");
            const std::uint8_t packet[4] = {0x01, 0xa1, 0xa0, 0x80};
            bool written = line.write(packet, 4);
            return !written && line.error().find("closed") != std::string::npos ? 0 : 92;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
    struct Case {
        const char* name;
        bool stderr_closed;  // standard error is a pipe whose reader has gone
        bool trace_on_stderr;
    } cases[] = {
        {"the dazido: line goes to standard error", false, false},
        {"standard error has no reader", true, false},
        {"the trace goes to standard error, which has no reader", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        int listener = listen_on_loopback(port);
        ASSERT_GE(listener, 0);
        std::thread peer = hang_up_peer(listener);
        const std::string err = dir + "dazido_closed_reader.err";
        const std::string trace = dir + "dazido_closed_reader.trace";
        std::remove(trace.c_str());
        ::setenv("DAZIDO_PORT1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        ::setenv("DAZIDO_TRACE", c.trace_on_stderr ? "stderr" : trace.c_str(), 1);
        ::setenv("DAZIDO_TIMEOUT", "5", 1);
        int status = in_child(c.stderr_closed ? "" : err, [] {
            if (initcom(1) != 1) return 93;
            std::this_thread::sleep_for(100ms);  // the peer has hung up by now
            int result = newgame(1);
            closecom();
            return result == 0 ? 0 : 94;
        });
        peer.join();
        ::close(listener);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        if (!c.stderr_closed) {
            std::string text = read_all(err);
            EXPECT_EQ(text.rfind("dazido: newgame: ", 0), 0u) << text;
            EXPECT_NE(text.find("closed"), std::string::npos) << text;
        } else if (!c.trace_on_stderr) {
            EXPECT_NE(read_all(trace).find("error: newgame: "), std::string::npos)
                << read_all(trace);
        }
    }
    clear_settings();
}

}  // namespace
