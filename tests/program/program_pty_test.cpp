// SPDX-License-Identifier: MIT
// The real program in a pseudo-terminal, typed at and read like a person
// would, against the scripted stand-in communication library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "terminal_settings.h"

namespace {

using Program = ProgramFixture;
using dialogue::on_terminal;

TEST_F(Program, WorkedDialogueByteForByte) {
    PtySession session(options("full", {"STANDIN_MOVES=4,4", "STANDIN_ZEROS=20"}));
    ASSERT_TRUE(session.started());
    start_game(session, "1", "2");
    answer(session, dialogue::x_prompt, "16");
    answer(session, dialogue::y_prompt, "16");
    ASSERT_TRUE(session.wait_for(dialogue::step + "3\r\n")) << session.output();
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit(10000)) << session.output();
    EXPECT_EQ(session.output(), dialogue::worked_example(on_terminal()));
    std::vector<std::string> log = calls();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "load");
    EXPECT_EQ(log[1], "initcom 1");
    EXPECT_EQ(log[2], "newgame 2");
    EXPECT_EQ(log[log.size() - 2], "closecom");
    EXPECT_EQ(log.back(), "unload");
    EXPECT_NE(std::find(log.begin(), log.end(), "sendxy 16 16"), log.end());
}

// Standard input at the terminal, standard output into a file (`gocomtest
// > game.txt`): the file holds the dialogue's bytes and nothing else, while
// the echo of what is typed and the terminal's queries stay on the terminal.
// The dialogue is written out here byte for byte, not built from
// dialogue.h, so that an edit of the program and a matching one of
// dialogue.h cannot change it unseen.
TEST_F(Program, OutputIntoAFileHoldsExactlyTheDialogue) {
    const std::string worked_dialogue =
        "QMB go-communication test\n"
        "port_num:? color:? my_color 2\n"
        "Newgame starts\n"
        "step:1\n"
        " x,y = 4 4\n"
        "step:2\n"
        " x=  y= step:3\n"
        "end of game\n";
    const std::string out = dir_ + "/game.txt";
    // A terminal that is asked about the keyboard protocol, and speaks it.
    PtyOptions o = options("full", {"STANDIN_MOVES=4,4", "STANDIN_ZEROS=20", "TERM=xterm-kitty"});
    o.stdout_path = out;
    PtySession session(o);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("\x1b[?u\x1b[c")) << session.output();
    session.type("\x1b[?0u\x1b[?62;22c");
    // The prompts are in the file: each answer is typed once its prompt is
    // there, and Escape once the program waits in step 3.
    auto answer_in_file = [&](const std::string& written, const std::string& typed) {
        for (int waited = 0; read_file(out).size() < written.size() && waited < 10000; waited += 20)
            session.pump(20);
        ASSERT_EQ(read_file(out), written) << session.output();
        if (!typed.empty()) session.type(typed + "\r");
    };
    answer_in_file("QMB go-communication test\nport_num:? ", "1");
    answer_in_file("QMB go-communication test\nport_num:? color:? ", "2");
    answer_in_file(worked_dialogue.substr(0, worked_dialogue.find(" x= ") + 4), "16");
    answer_in_file(worked_dialogue.substr(0, worked_dialogue.find(" y= ") + 4), "16");
    answer_in_file(worked_dialogue.substr(0, worked_dialogue.find("step:3\n") + 7), "");
    session.type("\x1b[27u");  // Escape, as the keyboard protocol sends it
    ASSERT_TRUE(session.wait_exit(10000)) << session.output();
    EXPECT_EQ(read_file(out), worked_dialogue);
    // The terminal has the query, the protocol switched on and off, and the
    // echo of each answer; none of the dialogue.
    const std::string screen = session.output();
    for (const char* on_screen :
         {"\x1b[?u\x1b[c", "\x1b[>1u", "\x1b[<u", "1\r\n2\r\n", "16\r\n16\r\n"})
        EXPECT_NE(screen.find(on_screen), std::string::npos) << on_screen << " in " << screen;
    for (const char* in_file : {"port_num", "my_color", "step:", "end of game"})
        EXPECT_EQ(screen.find(in_file), std::string::npos) << in_file << " in " << screen;
}

struct EndCase {
    const char* name;
    const char* standin;
    std::vector<std::string> env;
    std::vector<std::string> lines;  // typed at the prompts, in order
    std::string screen;              // everything the terminal shows
    std::vector<std::string> calls;  // the stand-in's log
};

// Test names and failure messages show the case by its name.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProgramEnds : public Program, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, EndsWithItsOwnWords) {
    const EndCase& c = GetParam();
    PtySession session(options(c.standin, c.env));
    ASSERT_TRUE(session.started());
    const std::string prompts[] = {dialogue::port_prompt, dialogue::colour_prompt,
                                   dialogue::x_prompt, dialogue::y_prompt};
    for (std::size_t i = 0; i < c.lines.size(); ++i) answer(session, prompts[i], c.lines[i]);
    ASSERT_TRUE(session.wait_exit(10000)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);
    EXPECT_EQ(session.output(), c.screen);
    EXPECT_EQ(calls(), c.calls);
}

const std::string banner = on_terminal().line(dialogue::banner);

const EndCase end_cases[] = {
    {"MissingInitcom", "no_initcom", {}, {}, banner, {"load", "unload"}},
    {"MissingNewgame", "no_newgame", {}, {}, banner, {"load", "unload"}},
    {"InitcomInAnotherCase", "camel", {}, {}, banner, {"load", "unload"}},
    // newgame exported only by a library that this one depends on.
    {"NewgameOnlyInADependency", "newgame_in_dependency", {}, {}, banner, {"load", "unload"}},
    {"InitcomFails",
     "full",
     {"STANDIN_INITCOM=0"},
     {"3"},
     on_terminal()
         .line(dialogue::banner)
         .ask(dialogue::port_prompt, "3")
         .line(dialogue::initcom_error),
     {"load", "initcom 3", "unload"}},
    {"NewgameFails",
     "full",
     {"STANDIN_NEWGAME=0"},
     {"1", "1"},
     on_terminal().open("1", "1").line(dialogue::my_colour + "1").line(dialogue::newgame_timeout),
     {"load", "initcom 1", "newgame 1", "closecom", "unload"}},
    {"SendxyFails",
     "full",
     {"STANDIN_SENDXY=0"},
     {"1", "1", "3", "-4"},
     on_terminal().start("1", "1").step_line(1).move("3", "-4").line(dialogue::sendxy_timeout),
     {"load", "initcom 1", "newgame 1", "sendxy 3 -4", "closecom", "unload"}},
};

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnds, ::testing::ValuesIn(end_cases), case_name<EndCase>);

TEST_F(Program, NoLibraryAnywhere) {
    // A copy of the program in a folder with no library beside it, and a
    // search path that holds none either.
    std::string bin = dir_ + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::string copy = bin + "/gocomtest";
    {
        std::ifstream in(program, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    // A library in the current directory, under either name, must not be
    // picked up either, not even when the search path has an empty entry
    // (a stray ":") or "." in it.
    for (const char* name : {"libdazido.so.1", "libdazido.so"}) {
        std::ifstream lib(standins + "/full/libdazido.so.1", std::ios::binary);
        std::ofstream(dir_ + "/" + name, std::ios::binary) << lib.rdbuf();
    }
    const std::string nothing = dir_ + "/nothing-here";
    for (const std::string& search : {nothing, ":" + nothing, nothing + ":", std::string(".")}) {
        SCOPED_TRACE("LD_LIBRARY_PATH=" + search);
        PtyOptions o = options("full");
        o.argv = {copy};
        o.env = {"LD_LIBRARY_PATH=" + search};
        PtySession session(o);
        ASSERT_TRUE(session.wait_exit(10000)) << session.output();
        EXPECT_EQ(session.output(), banner + dialogue::no_library + "\r\n");
    }
}

TEST_F(Program, LoadsTheRuntimeNameOrElseTheDevelopmentName) {
    // libdazido.so.1 is what the runtime package ships; libdazido.so is the
    // development package's link, or the one file of a library the user
    // built under that name: it is loaded where libdazido.so.1 is absent. A
    // copy of the program with no library beside it, so its run path finds
    // none.
    auto copy = [](const std::string& from, const std::string& to) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream(to, std::ios::binary) << in.rdbuf();
    };
    const std::string bin = dir_ + "/bin", runtime = dir_ + "/runtime",
                      development = dir_ + "/development", both = dir_ + "/both";
    for (const std::string& folder : {bin, runtime, development, both})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    copy(program, bin + "/gocomtest");
    ASSERT_EQ(chmod((bin + "/gocomtest").c_str(), 0755), 0);
    copy(standins + "/full/libdazido.so.1", runtime + "/libdazido.so.1");
    copy(standins + "/full/libdazido.so.1", development + "/libdazido.so");
    // Both names, different libraries: the runtime name wins.
    copy(standins + "/full/libdazido.so.1", both + "/libdazido.so.1");
    copy(standins + "/no_initcom/libdazido.so.1", both + "/libdazido.so");
    for (const std::string& folder : {runtime, development, both}) {
        SCOPED_TRACE(folder);
        PtyOptions o = options("full");
        o.argv = {bin + "/gocomtest"};
        o.env = {"STANDIN_INITCOM=0", "STANDIN_LOG=" + log_, "LD_LIBRARY_PATH=" + folder};
        PtySession session(o);
        answer(session, dialogue::port_prompt, "3");
        ASSERT_TRUE(session.wait_exit(10000)) << session.output();
        EXPECT_EQ(session.output(), on_terminal()
                                        .line(dialogue::banner)
                                        .ask(dialogue::port_prompt, "3")
                                        .line(dialogue::initcom_error)
                                        .text());
    }
}

TEST_F(Program, ArgumentsAreIgnored) {
    PtyOptions o = options("full", {"STANDIN_INITCOM=0"});
    o.argv = {program, "--help", "7"};
    PtySession session(o);
    answer(session, dialogue::port_prompt, "7");
    ASSERT_TRUE(session.wait_exit(10000));
    EXPECT_EQ(session.output(), on_terminal()
                                    .line(dialogue::banner)
                                    .ask(dialogue::port_prompt, "7")
                                    .line(dialogue::initcom_error)
                                    .text());
}

TEST_F(Program, StandardInputFromAFile) {
    // The whole game's input in a file whose last number has no line end:
    // that number is stored, and from then on the own steps run on their own
    // with whatever x and y hold.
    std::string input = dir_ + "/input.txt";
    std::ofstream(input) << "2\n1\n16 16\n17";
    PtyOptions o = options("full", {"STANDIN_SENDXY=1,1,0", "STANDIN_MOVES=4,4;5,5"});
    o.stdin_path = input;
    PtySession session(o);
    ASSERT_TRUE(session.wait_exit(10000)) << session.output();
    // Read from a file, the answers are not echoed.
    dialogue::Transcript from_file("\r\n");
    EXPECT_EQ(session.output(), from_file.start("2", "1")
                                    .step_line(1)
                                    .move("16", "16")
                                    .step_line(2)
                                    .received_move(4, 4)
                                    .step_line(3)
                                    .move("17", "4")
                                    .step_line(4)
                                    .received_move(5, 5)
                                    .step_line(5)
                                    .move("5", "5")
                                    .line(dialogue::sendxy_timeout)
                                    .text());
    std::vector<std::string> log = calls();
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"load", "initcom 2", "newgame 1", "sendxy 16 16"}));
    EXPECT_NE(std::find(log.begin(), log.end(), "sendxy 17 4"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "sendxy 5 5"), log.end());
}

TEST_F(Program, MovesArriveAfterLongWaits) {
    PtySession session(
        options("full", {"STANDIN_MOVES=4,4;5,5;6,6", "STANDIN_ZEROS=200", "STANDIN_SENDXY=0"}));
    start_game(session, "1", "3");
    ASSERT_TRUE(session.wait_for(on_terminal().received_move(6, 6).step_line(4)))
        << session.output();
    EXPECT_EQ(count_occurrences(session.output(), dialogue::received), 3);
}

// --- Standard streams as the process was given them ---------------------------

TEST_F(Program, ClosedStandardInputIsTheEndOfInputAtOnce) {
    // Keys typed at the terminal are no input: the prompts see the end of
    // input straight away, and the wait that follows reads the keyboard.
    PtyOptions o = options("full");
    o.closed = {STDIN_FILENO};
    PtySession session(o);
    ASSERT_TRUE(session.wait_for(dialogue::step + "1\r\n", 5000)) << session.output();
    session.type("1\r");
    session.pump(100);
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
    // The end of input gives each prompt no answer, and no echo.
    dialogue::Transcript no_input("\r\n");
    EXPECT_EQ(session.output(), no_input.start("", "", "0").step_line(1).end().text());
    std::vector<std::string> log = calls();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"load", "initcom 0", "newgame 0"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"closecom", "unload"}));
}

TEST_F(Program, ClosedStandardOutputShowsNothing) {
    // Typed ahead, blind: only the terminal's echo of the typed lines shows;
    // the opponent's step follows, and Escape ends the wait.
    PtyOptions o = options("full");
    o.closed = {STDOUT_FILENO};
    PtySession session(o);
    // Nothing shows when the program is ready; its terminal going raw does.
    for (int i = 0; i < 500 && !is_raw(session.slave_name()); ++i) session.pump(10);
    ASSERT_TRUE(is_raw(session.slave_name()));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for("1\r\n")) << session.output();
    session.type("2\r");
    ASSERT_TRUE(session.wait_for("2\r\n")) << session.output();
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(session.output(), "1\r\n2\r\n");
    EXPECT_TRUE(called("closecom")) << read_file(log_);
}

// Starts the program with no terminal (as in a pipeline under CI), standard
// input and output on the given descriptors, standard error discarded.
pid_t start_without_terminal(const PtyOptions& o, int in, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: no keyboard
        signal(SIGPIPE, SIG_DFL);
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(o.cwd.c_str()) != 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        for (const std::string& setting : o.env) putenv(strdup(setting.c_str()));
        execl(o.argv[0].c_str(), o.argv[0].c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The wait status of `pid`, or -1 when it did not end within 20 s.
int wait_status(pid_t pid) {
    for (int waited = 0; waited < 2000; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Runs the program as the left side of a pipeline: standard input from
// `input`, standard output into a pipe whose reader reads until `read_until`
// has come (not at all when empty) and then goes away, as
// "gocomtest < answers | head -n 3" does. Returns the wait status.
int run_into_closing_pipe(const PtyOptions& o, const std::string& input,
                          const std::string& read_until) {
    int out[2];
    int in = open(input.c_str(), O_RDONLY);
    if (in < 0 || pipe(out) != 0) return -1;
    pid_t pid = start_without_terminal(o, in, out[1]);
    close(in);
    close(out[1]);
    std::string seen;
    char buffer[256];
    while (!read_until.empty() && seen.find(read_until) == std::string::npos) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    return wait_status(pid);
}

struct PipeCase {
    const char* name;
    std::string read_until;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class ClosedPipe : public Program, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(ClosedPipe, WritesFailQuietlyAndTheGameRunsToItsEnd) {
    std::string input = dir_ + "/answers";
    std::ofstream(input) << "1\n1\n3 3\n4 4\n5 5\n";
    // Each move of the opponent comes after about 0.3 s, long after the
    // reader has gone; the third own move fails and ends the game.
    PtyOptions o =
        options("full", {"STANDIN_MOVES=4,4;5,5", "STANDIN_ZEROS=300", "STANDIN_SENDXY=1,1,0"});
    int status = run_into_closing_pipe(o, input, GetParam().read_until);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status)) << ending(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"load", "initcom 1", "newgame 1", "sendxy 3 3",
                                                 "receivexy 0 x300", "receivexy 4 4", "sendxy 4 4",
                                                 "receivexy 0 x300", "receivexy 5 5", "sendxy 5 5",
                                                 "closecom", "unload"}));
}

const PipeCase pipe_cases[] = {
    {"ReaderGoneBeforeTheFirstLine", ""},
    {"ReaderGoneAfterThreeLines", dialogue::game_starts + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Pipes, ClosedPipe, ::testing::ValuesIn(pipe_cases), case_name<PipeCase>);

TEST_F(Program, NonBlockingStreamsAreWaitedFor) {
    // Standard input and output handed over non-blocking, as a parent may
    // leave them: the answers come 0.2 s late, and the output pipe (4 KiB)
    // fills long before the reader starts, 0.5 s in.
    std::string moves;
    std::string results;
    // 150 moves each way; the 150th own move fails and ends the game.
    for (int i = 1; i <= 150; ++i) moves += std::to_string(i % 19 + 1) + ",3;";
    for (int i = 1; i < 150; ++i) results += "1,";
    PtyOptions o = options("full", {"STANDIN_MOVES=" + moves, "STANDIN_SENDXY=" + results + "0"});
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
    fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    pid_t pid = start_without_terminal(o, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    usleep(200000);
    ASSERT_EQ(write(in[1], "1\n2\n", 4), 4);
    close(in[1]);
    usleep(300000);
    std::string shown;
    char buffer[4096];
    for (int polls = 0; polls < 200; ++polls) {  // 20 s at most
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = wait_status(pid);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shown.rfind(dialogue::banner + "\n" + dialogue::port_prompt +
                              dialogue::colour_prompt + dialogue::my_colour + "2\n",
                          0),
              0u)
        << shown.substr(0, 200);
    EXPECT_GT(shown.size(), 4096u);
    EXPECT_EQ(count_occurrences(shown, dialogue::received), 150);
    ASSERT_GE(shown.size(), 15u);
    EXPECT_EQ(shown.substr(shown.size() - dialogue::sendxy_timeout.size() - 1),
              dialogue::sendxy_timeout + "\n");
    EXPECT_TRUE(called("closecom"));
}

}  // namespace
