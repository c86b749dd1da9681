// SPDX-License-Identifier: MIT
// The five entry points of the shared library as the program calls them:
// every way they fail gives zero and one "dazido:" line on standard error,
// and the environment settings take effect.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "clock.h"
#include "dazido.h"
#include "gmp_protocol.h"
#include "os.h"
#include "posix/fd_line.h"

namespace {

using test_os::listen_on_loopback;
using test_os::unused_port;

// Redirects file descriptor 2 into a file for the life of the object.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { stop(); }
    // Everything written so far; ends the capture.
    std::string text() {
        stop();
        std::rewind(file_);
        std::string out;
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        return out;
    }

  private:
    void stop() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class EntryPoints : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"DAZIDO_PORT1", "DAZIDO_PORT2", "DAZIDO_BAUD", "DAZIDO_BOARDSIZE",
                                 "DAZIDO_TIMEOUT", "DAZIDO_QUIET", "DAZIDO_TRACE", "DAZIDO_SGF",
                                 "DAZIDO_TEST_SECOND_MS", "DAZIDO_GTP_STDERR"})
            ::unsetenv(name);
        dir_ =
            test_os::make_temp_dir("entry-points") + "/";  // the case's own: cases run side by side
    }
    void TearDown() override {
        closecom();
        if (listener_ >= 0) ::close(listener_);
    }

    // Points port 1 at a fresh loopback listener of the test's own.
    void use_listener() {
        int port = 0;
        listener_ = listen_on_loopback(port);
        ASSERT_GE(listener_, 0);
        ::setenv("DAZIDO_PORT1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }

    std::string dir_;
    int listener_ = -1;
};

void expect_one_line(const std::string& err, const std::string& fragment) {
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_EQ(err.rfind("dazido: ", 0), 0u) << err;
    EXPECT_NE(err.find(fragment), std::string::npos) << "want \"" << fragment << "\" in " << err;
}

TEST_F(EntryPoints, InitcomRefusesBadLinesAndSettings) {
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(unused_port());
    const std::string plain_file = dir_ + "dazido_plain_file";
    std::ofstream(plain_file) << "not a port\n";
    struct Case {
        int port;
        const char* variable;
        std::string value;
        std::string fragment;
    } cases[] = {
        {1, "DAZIDO_PORT1", "udp:1.2.3.4:5", "port 1: \"udp:1.2.3.4:5\": unknown line type"},
        {1, "DAZIDO_PORT1", "tcp:127.0.0.1:99999", "1..65535"},
        {1, "DAZIDO_PORT1", "/nonexistent/ttyQ", "port 1: /nonexistent/ttyQ: No such file"},
        {1, "DAZIDO_PORT1", plain_file, "not a serial device"},
        {1, "DAZIDO_PORT1", "exec:/nonexistent/gnugo --mode gmp", "No such file"},
        {1, "DAZIDO_PORT1", "exec:no-such-program-here", "command not found"},
        {1, "DAZIDO_PORT1", refused, "Connection refused"},
        {2, "DAZIDO_PORT1", "tcp:127.0.0.1:1", "port 2: /dev/ttyS1"},  // port 2 has no setting
        {0, "DAZIDO_PORT1", "tcp:127.0.0.1:1", "port 0: port numbers start at 1"},
        {1, "DAZIDO_BOARDSIZE", "40", "DAZIDO_BOARDSIZE=40"},
        {1, "DAZIDO_BAUD", "12345", "DAZIDO_BAUD=12345"},
        {1, "DAZIDO_TIMEOUT", "soon", "DAZIDO_TIMEOUT=soon"},
        {1, "DAZIDO_TEST_SECOND_MS", "9", "DAZIDO_TEST_SECOND_MS=9: expected milliseconds"},
    };
    for (const auto& c : cases) {
        if (c.port == 2 && ::access("/dev/ttyS1", F_OK) == 0) continue;  // a real port is there
        SetUp();
        ::setenv(c.variable, c.value.c_str(), 1);
        StderrCapture capture;
        EXPECT_EQ(initcom(c.port), 0) << c.value;
        expect_one_line(capture.text(), c.fragment);
    }
    // The port is named once, not once per layer.
    SetUp();
    {
        StderrCapture capture;
        EXPECT_EQ(initcom(0), 0);
        EXPECT_EQ(capture.text(), "dazido: port 0: port numbers start at 1\n");
    }
    // DAZIDO_QUIET=1 silences the line but not the result.
    SetUp();
    ::setenv("DAZIDO_PORT1", "udp:x", 1);
    ::setenv("DAZIDO_QUIET", "1", 1);
    StderrCapture capture;
    EXPECT_EQ(initcom(1), 0);
    EXPECT_EQ(capture.text(), "");
}

// (Real time, with the library's seconds shortened to a tenth; the wait is
// over before it would be told.)
TEST_F(EntryPoints, NewgameGivesUpOnASilentPeer) {
    use_listener();  // the kernel accepts the connection; nobody ever speaks
    ::setenv("DAZIDO_TIMEOUT", "1", 1);
    ::setenv("DAZIDO_TEST_SECOND_MS", "100", 1);
    for (int colour : {1, 2}) {
        ASSERT_NE(initcom(1), 0);
        StderrCapture capture;
        EXPECT_EQ(newgame(colour), 0);
        expect_one_line(capture.text(), colour == 1
                                            ? "newgame: no answer from the peer within 0.1 s"
                                            : "newgame: no game proposed by the peer within 0.1 s");
    }
    // A listening line whose peer never connects.
    ::setenv("DAZIDO_PORT1", ("listen:" + std::to_string(unused_port())).c_str(), 1);
    ASSERT_NE(initcom(1), 0);
    StderrCapture capture;
    EXPECT_EQ(newgame(1), 0);
    expect_one_line(capture.text(), "no peer connected");
}

// A wait for a listening line's peer longer than a second is told once, with
// the address and the limit, before the failure it may end in; DAZIDO_QUIET
// silences both. (Real time, the wait being the library's own poll, with its
// seconds shortened to a tenth.)
TEST_F(EntryPoints, NewgameTellsWhereItListens) {
    const std::string port = std::to_string(unused_port());
    ::setenv("DAZIDO_PORT1", ("listen:" + port).c_str(), 1);
    ::setenv("DAZIDO_TIMEOUT", "2", 1);
    ::setenv("DAZIDO_TEST_SECOND_MS", "100", 1);
    for (bool quiet : {false, true}) {
        if (quiet) ::setenv("DAZIDO_QUIET", "1", 1);
        ASSERT_NE(initcom(1), 0);
        StderrCapture capture;
        EXPECT_EQ(newgame(2), 0);
        EXPECT_EQ(capture.text(), quiet ? ""
                                        : "dazido: listening on 127.0.0.1:" + port +
                                              " for a peer (up to 0.2 s)\n"
                                              "dazido: newgame: no peer connected within 0.2 s\n");
        closecom();
    }
}

TEST_F(EntryPoints, RefusesCallsOutOfOrderAndBadColours) {
    {
        StderrCapture capture;
        EXPECT_EQ(newgame(1), 0);
        expect_one_line(capture.text(), "newgame: no port is open");
    }
    use_listener();
    ASSERT_NE(initcom(1), 0);
    StderrCapture capture;
    EXPECT_EQ(newgame(3), 0);
    EXPECT_EQ(sendxy(4, 4), 0);
    std::string err = capture.text();
    EXPECT_EQ(count_lines(err), 2) << err;
    EXPECT_NE(err.find("dazido: newgame: colour 3"), std::string::npos) << err;
    EXPECT_NE(err.find("dazido: sendxy: no game has started"), std::string::npos) << err;
}

// receivexy is polled without pause: a call without an open port says so
// once, not once per call, and again after each later initcom.
TEST_F(EntryPoints, ReceivexyWithoutAPortSaysSoOncePerInitcom) {
    int x = 0, y = 0;
    for (int round = 0; round < 2; ++round) {
        StderrCapture capture;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(receivexy(&x, &y), 0);
        expect_one_line(capture.text(), "receivexy: no port is open");
        use_listener();
        ASSERT_NE(initcom(1), 0);
        closecom();
        ::close(listener_);
        listener_ = -1;
    }
}

// The peer is another copy of the protocol core, accepting on the test's
// listener and playing White: it takes `moves` moves, then hangs up.
void white_peer(int listener, int moves) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    dazido::FdLine line(fd, true, "peer");
    dazido::SteadyClock clock;
    dazido::GmpSettings settings;
    settings.newgame_timeout_ms = 10000;
    auto gmp_side = dazido::gmp_game(line, clock, settings);
    dazido::Game& gmp = *gmp_side;
    if (!gmp.newgame(2)) return;
    int x, y;
    auto give_up = clock.now_ms() + 10000;
    for (int got = 0; got < moves && clock.now_ms() < give_up;)
        if (gmp.receivexy(&x, &y)) ++got;
    // Let the last OK leave before the line closes.
    for (int i = 0; i < 5; ++i) gmp.receivexy(&x, &y);
}

// A trace into a FIFO: with nobody reading it, initcom says so at once and
// the game goes on untraced (opening it would wait for a reader, with the
// game); with a reader, the reader gets the trace.
TEST_F(EntryPoints, TraceIntoAFifoNeverWaitsForItsReader) {
    const std::string fifo = dir_ + "dazido_trace_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("DAZIDO_TRACE", fifo.c_str(), 1);
    use_listener();
    ::alarm(20);  // a wait for the reader would end the test here
    {
        StderrCapture capture;
        EXPECT_NE(initcom(1), 0);
        expect_one_line(capture.text(), "DAZIDO_TRACE: " + fifo +
                                            ": a FIFO that nobody reads (start its reader first)");
    }
    closecom();
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        StderrCapture capture;
        EXPECT_NE(initcom(1), 0);
        EXPECT_EQ(capture.text(), "");
    }
    closecom();
    ::alarm(0);
    char text[256] = {};
    ASSERT_GT(::read(reader, text, sizeof text - 1), 0);
    EXPECT_NE(std::string(text).find("call initcom(1)"), std::string::npos) << text;
    ::close(reader);
    std::remove(fifo.c_str());
}

// The standard error of the program on an exec: line goes where a GTP
// engine's does: DAZIDO_GTP_STDERR's file, else the trace when there is one,
// else nowhere; never onto the console, which is the caller's.
TEST_F(EntryPoints, AnExecProgramsStandardErrorNeverReachesTheConsole) {
    char folder[] = "/tmp/dazido-exec-stderr-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string said = "said on standard error";
    // Spelt otherwise in the command, which the trace holds too.
    ::setenv("DAZIDO_PORT1", "exec:sh -c 'echo said on standard\"\" error >&2; exec sleep 60'", 1);
    ::setenv("DAZIDO_TEST_SECOND_MS", "100", 1);  // a short grace at closecom
    auto read_all = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    struct Case {
        const char* name;
        std::string log;    // DAZIDO_GTP_STDERR
        std::string trace;  // DAZIDO_TRACE
        std::string where;  // the file that must hold it ("" for nowhere)
        std::string line;   // as it stands there
    };
    const Case cases[] = {
        {"file", dir + "/program.log", "", dir + "/program.log", said + "\n"},
        {"file before trace", dir + "/both.log", dir + "/both.trace", dir + "/both.log",
         said + "\n"},
        {"trace", "", dir + "/trace", dir + "/trace", "program stderr: " + said + "\n"},
        {"nowhere", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.log.empty())
            ::unsetenv("DAZIDO_GTP_STDERR");
        else
            ::setenv("DAZIDO_GTP_STDERR", c.log.c_str(), 1);
        if (c.trace.empty())
            ::unsetenv("DAZIDO_TRACE");
        else
            ::setenv("DAZIDO_TRACE", c.trace.c_str(), 1);
        StderrCapture capture;
        ASSERT_NE(initcom(1), 0);
        // The line is read while receivexy waits for a move: long enough for
        // the program to have written, and its line to be handed over.
        dazido::SteadyClock clock;
        const auto until = clock.now_ms() + 3000;
        int x = 0, y = 0;
        while (clock.now_ms() < until &&
               (c.where.empty() ? clock.now_ms() < until - 2700
                                : read_all(c.where).find(said) == std::string::npos))
            receivexy(&x, &y);
        closecom();
        EXPECT_EQ(capture.text(), "");
        if (!c.where.empty()) {
            EXPECT_NE(read_all(c.where).find(c.line), std::string::npos);
        }
        if (!c.trace.empty() && c.trace != c.where) {
            EXPECT_EQ(read_all(c.trace).find(said), std::string::npos);
        }
    }
    ::unsetenv("DAZIDO_GTP_STDERR");
    ::unsetenv("DAZIDO_TRACE");
    for (const char* name : {"program.log", "both.log", "both.trace", "trace"})
        std::remove((dir + "/" + name).c_str());
    ::rmdir(folder);
}

TEST_F(EntryPoints, SendxyRefusesIllegalMovesAndReportsAPeerThatLeft) {
    use_listener();
    const std::string sgf = dir_ + "dazido_entry_points.sgf";
    const std::string trace = dir_ + "dazido_entry_points.trace";
    std::remove(trace.c_str());
    ::setenv("DAZIDO_SGF", sgf.c_str(), 1);
    ::setenv("DAZIDO_TRACE", trace.c_str(), 1);
    std::thread peer(white_peer, listener_, 1);
    ASSERT_NE(initcom(1), 0);
    ASSERT_NE(newgame(1), 0);
    {
        StderrCapture capture;
        EXPECT_EQ(sendxy(0, 20), 0);
        expect_one_line(capture.text(), "sendxy: move 0,20 refused: off the board");
    }
    ASSERT_NE(sendxy(4, 4), 0);
    {
        // A second move before the peer's: refused at once, nothing sent
        // (the occupied point, the same refusal on our turn, is in gmp_protocol_test).
        StderrCapture capture;
        EXPECT_EQ(sendxy(4, 4), 0);
        expect_one_line(capture.text(), "sendxy: move 4,4 refused: it is the peer's turn");
    }
    peer.join();  // the peer has hung up
    {
        StderrCapture capture;
        EXPECT_EQ(sendxy(16, 16), 0);
        expect_one_line(capture.text(), "closed");
    }
    {
        StderrCapture capture;
        int x = -7, y = -7;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(receivexy(&x, &y), 0);
        std::string err = capture.text();
        EXPECT_LE(count_lines(err), 1) << err;  // said once, not on every call
        EXPECT_EQ(x, -7);
        EXPECT_EQ(y, -7);
    }
    closecom();

    std::ifstream record(sgf);
    std::stringstream text;
    text << record.rdbuf();
    EXPECT_NE(text.str().find("SZ[19]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(";B[dp])"), std::string::npos) << text.str();  // D4, and only it

    std::ifstream log(trace);
    std::stringstream lines;
    lines << log.rdbuf();
    for (const char* expected :
         {"call initcom(1)", "call newgame(1)", "-> 01 a1 a0 80", "call sendxy(4,4)",
          "return sendxy 1", "MOVE B 61", "error: sendxy: move 4,4 refused", "call closecom()"})
        EXPECT_NE(lines.str().find(expected), std::string::npos) << expected << "\n" << lines.str();
}

// The three state calls follow a game from before initcom to its end, each
// end told apart: a closed line, both sides passed, a resignation. The reason
// is the last "dazido:" line's text, kept under DAZIDO_QUIET too.
TEST_F(EntryPoints, StateAndReasonTellWhyNoMoreMovesCome) {
    EXPECT_NE(std::string(dazido_version()), "");
    closecom();
    EXPECT_EQ(dazido_state(), DAZIDO_STATE_NO_PORT);

    use_listener();
    ASSERT_NE(initcom(1), 0);
    EXPECT_EQ(dazido_state(), DAZIDO_STATE_OPEN);
    EXPECT_STREQ(dazido_reason(), "");
    std::thread peer(white_peer, listener_, 1);
    ASSERT_NE(newgame(1), 0);
    EXPECT_EQ(dazido_state(), DAZIDO_STATE_PLAYING);
    ASSERT_NE(sendxy(4, 4), 0);
    peer.join();  // the peer has hung up
    ::setenv("DAZIDO_QUIET", "1", 1);
    int x = 0, y = 0;
    for (int i = 0; i < 50 && dazido_state() == DAZIDO_STATE_PLAYING; ++i) receivexy(&x, &y);
    EXPECT_EQ(dazido_state(), DAZIDO_STATE_LINE_CLOSED);
    EXPECT_EQ(std::string(dazido_reason()).rfind("receivexy: ", 0), 0u) << dazido_reason();
    closecom();
    EXPECT_EQ(dazido_state(), DAZIDO_STATE_NO_PORT);

    struct Case {
        const char* engine_options;
        int state;
        const char* reason;
    } cases[] = {
        {"--moves pass", DAZIDO_STATE_PASSED, "both sides passed"},
        {"--moves Q16 --resign-after 0", DAZIDO_STATE_RESIGNED, "the engine resigned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine_options);
        ::setenv("DAZIDO_PORT1",
                 (std::string("gtp:") + SCRIPTED_GTP_ENGINE + " " + c.engine_options).c_str(), 1);
        ASSERT_NE(initcom(1), 0);
        ASSERT_NE(newgame(1), 0);
        ASSERT_NE(sendxy(0, 0), 0);
        for (int i = 0; i < 500 && dazido_state() == DAZIDO_STATE_PLAYING; ++i) receivexy(&x, &y);
        EXPECT_EQ(dazido_state(), c.state);
        EXPECT_NE(std::string(dazido_reason()).find(c.reason), std::string::npos)
            << dazido_reason();
        closecom();
    }
}

// The pid a child wrote to `path`, waiting a little for it to appear.
pid_t read_pid(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream file(path);
        pid_t pid = 0;
        if (file >> pid && pid > 0) return pid;
        ::usleep(10000);
    }
    return 0;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST_F(EntryPoints, ExecChildIsEndedAtClosecomAndAtProcessExit) {
    // A child that ignores its end of input, so it has to be terminated. A
    // script, so that the command is a plain one, which the shell execs:
    // the child that writes its pid is then ours to reap.
    const std::string name = dir_ + "dazido_exec_child_" + std::to_string(::getpid());
    const std::string pid_file = name + ".pid";
    std::ofstream(name + ".sh") << "echo $$ > " << pid_file << "\nexec sleep 60\n";
    const std::string line = "exec:sh " + name + ".sh";
    std::remove(pid_file.c_str());
    ::setenv("DAZIDO_PORT1", line.c_str(), 1);
    ::setenv("DAZIDO_TEST_SECOND_MS", "100", 1);  // its grace at close: 0.1 s
    ASSERT_NE(initcom(1), 0);
    pid_t child = read_pid(pid_file);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(process_gone(child));
    closecom();
    EXPECT_TRUE(process_gone(child));  // ended and reaped, not a zombie

    // A program that exits without closecom.
    std::remove(pid_file.c_str());
    pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        if (!initcom(1) || read_pid(pid_file) <= 0) std::_Exit(1);
        std::exit(0);  // the library's static state is destroyed here
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    child = read_pid(pid_file);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process_gone(child));
    std::remove((name + ".sh").c_str());
    std::remove(pid_file.c_str());
}

}  // namespace
