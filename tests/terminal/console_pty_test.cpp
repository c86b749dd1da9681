// SPDX-License-Identifier: MIT
// The POSIX console layer in a pseudo-terminal: keys typed at the terminal,
// standard input through the line reader, and the terminal's settings given
// back exactly on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pty_session.h"
#include "terminal_settings.h"
#include "vocabulary.h"

namespace {

// Runs the console harness and the key probe inside a pseudo-terminal through PtySession, then
// checks what they print, how they end and the terminal's settings afterwards. Each test starts a
// session from options built by run and waits for a line the program prints once it is ready. It
// then types bytes at the master side, as a user or a terminal would, and waits for the expected
// output before typing more. After every way out (normal exit, exit code, signals, a real fault
// and a stop), the settings read from the slave with settings_of are compared with fresh_settings.
// The kitty tests play the terminal's side of the start-up query.
const std::string harness = CONSOLE_HARNESS;
const std::string keyprobe = KEYPROBE;

// Builds session options from a command line and extra environment entries. Every other PtyOptions
// field keeps its default, so a test that needs more, such as a stdin file, sets that field on the
// result.
PtyOptions run(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    PtyOptions o;
    o.argv = std::move(argv);
    o.env = std::move(env);
    return o;
}

TEST(ConsoleKeys, KeysTypedAtTheTerminalReachTheProbeWithTheirCodes) {
    PtySession session(run({keyprobe}));
    // Nothing is typed until the prompt shows, so every key below is read by the probe after it
    // has set the terminal up, which is_raw then confirms.
    ASSERT_TRUE(session.wait_for("press keys")) << session.output();
    EXPECT_TRUE(is_raw(session.slave_name()));
    // Each key in a write of its own, as a person types them; the next one
    // only once the probe has shown the last.
    struct Typed {
        std::string key;
        std::string shown;
    };
    // Each entry pairs the bytes typed with a substring of the probe's report for them. The later
    // entries match only the tail of the report, so for them only the flags, codes or character
    // are checked.
    const Typed keys[] = {
        {"\x1b", "key down vk=0x1B scan=1 char=27 flags=0x0000 codes=27"},
        {"\x1bOP", "key down vk=0x70 scan=59 char=0 flags=0x0000 codes=0,59"},
        {"\x1b[A", "key down vk=0x26 scan=72 char=0 flags=0x0100(enhanced) codes=224,72"},
        // Mode 0: Ctrl+C is an ordinary key, not the end of the program.
        {"\x03", "key down vk=0x43 scan=46 char=3 flags=0x0008(left-ctrl) codes=3"},
        {"\x1b[1;5A", "flags=0x0108(left-ctrl,enhanced) codes=224,141"},
        {"\xc3\xa9", "char=130 flags=0x0000 codes=130"},  // e acute in code page 437
    };
    for (const Typed& k : keys) {
        session.type(k.key);
        // A missing report fails at once and prints all output so far, so no later key is typed
        // into an unknown state.
        ASSERT_TRUE(session.wait_for(k.shown)) << session.output();
    }
    // q ends the probe. Exit status 0 and the fresh settings show that the terminal was given back
    // on a normal exit.
    session.type("q");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST(ConsoleKeys, WindowSizeChangeIsAnEventOfItsOwn) {
    // In events mode the harness reports console events, and ready means it is listening before
    // the size changes.
    PtySession session(run({harness, "events"}));
    ASSERT_TRUE(session.wait_for("ready"));
    // Value-initialised, so the pixel fields go out as zero and only rows and columns are set.
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ioctl(session.master_fd(), TIOCSWINSZ, &size);  // the kernel signals the foreground
    // The size change must show up as a window event reported by the harness, not as a key.
    ASSERT_TRUE(session.wait_for("window")) << session.output();
    session.type("q");
    ASSERT_TRUE(session.wait_exit());
}

TEST(ConsoleKeys, NoTerminalNoKeyboard) {
    // A process without a controlling terminal, as in CI.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // setsid puts the child in a new session with no controlling terminal, and stdin becomes
        // /dev/null, so the console layer has no terminal to open.
        setsid();
        dup2(out[1], STDOUT_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        // In open mode the harness prints what opening the console gave, and here that must be
        // invalid.
        execl(harness.c_str(), harness.c_str(), "open", static_cast<char*>(nullptr));
        // If exec fails, _exit ends the forked copy of the test runner without atexit handlers or
        // flushing, and the parent reads no output, so the comparison fails.
        _exit(127);
    }
    // Closing the parent's copy of the write end lets read see end of file once the child exits,
    // rather than block.
    close(out[1]);
    char buffer[64] = {0};
    ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A read error or no output gives an empty string rather than a negative length.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "invalid\n");
}

TEST(ConsoleStdin, TypedLinesAreEditedEchoedAndEndedByTheEndOfFileKey) {
    PtySession session(run({harness, "lines"}));
    ASSERT_TRUE(session.wait_for("ready"));
    // DEL erases the 2, so the line read is 13 and a newline, and the screen shows 12, the erase
    // as backspace, space, backspace, then 3.
    session.type(
        "12\x7f"
        "3\r");
    ASSERT_TRUE(session.wait_for("got[13\\n]")) << session.output();
    // Ctrl+U drops both nines at once, echoing one backspace, space, backspace for each, before -7
    // 8 is typed.
    session.type(
        "99\x15"
        "-7 8\r");
    ASSERT_TRUE(session.wait_for("got[-7 8\\n]")) << session.output();
    // Ctrl+D on an empty line is end of file, after which the harness prints end and exits.
    session.type("\x04");
    ASSERT_TRUE(session.wait_for("end\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    // The screen shows the line as it was edited, then the line end.
    EXPECT_NE(session.output().find("12\b \b3\r\n"), std::string::npos) << session.output();
    EXPECT_NE(session.output().find("99\b \b\b \b-7 8\r\n"), std::string::npos);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST(ConsoleStdin, StandardInputFromAFileIsReadPlainly) {
    std::string dir = make_temp_dir("console");
    std::string input = dir + "/input.txt";
    // The file ends without a newline, and the expected output shows both lines given back in one
    // read, the last without a line end.
    std::ofstream(input) << "5\n6";
    PtyOptions o = run({harness, "lines"});
    // No key is typed here; the harness runs to the end of its input by itself.
    o.stdin_path = input;
    PtySession session(o);
    ASSERT_TRUE(session.wait_for("end\r\n")) << session.output();
    EXPECT_NE(session.output().find("got[5\\n6]"), std::string::npos) << session.output();
    ASSERT_TRUE(session.wait_exit());
}

// --- Ways out -----------------------------------------------------------------

TEST(ConsoleWaysOut, InterruptKeyEndsABlockedProgramAsTheDefaultDoes) {
    PtySession session(run({harness, "block"}));
    ASSERT_TRUE(session.wait_for("ready"));
    // The terminal is raw, yet the Ctrl+C typed next must still end the program by SIGINT.
    EXPECT_TRUE(is_raw(session.slave_name()));
    session.type("\x03");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    // died_by checks that the status shows death by SIGINT and not a normal exit, and the settings
    // check below shows they were restored before it.
    ASSERT_TRUE(died_by(session.exit_status(), SIGINT));
    EXPECT_EQ(session.output(), "ready\r\n");  // no message
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST(ConsoleWaysOut, ExitRestoresTheTerminal) {
    PtySession session(run({harness, "exit"}));
    ASSERT_TRUE(session.wait_for("ready"));
    // After reading a line the harness exits with status 3, and the settings must be restored on
    // that path too.
    session.type("x\r");
    ASSERT_TRUE(session.wait_exit());
    ASSERT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 3);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

// Parameterised by a signal number, with one instance for each signal listed in the instantiation
// below.
class SignalWayOut : public ::testing::TestWithParam<int> {};

TEST_P(SignalWayOut, TerminalRestoredThenDiesByTheSameSignal) {
    PtySession session(run({harness, "block"}));
    ASSERT_TRUE(session.wait_for("ready"));
    // Hands the signal to a helper named for what it checks: raw at first, then restored, then
    // death by that same signal.
    expect_raw_terminal_restored_then_death_by(session, GetParam());
}

TEST(ConsoleWaysOut, RealFaultRestoresTheTerminalAndStillCrashes) {
    PtySession session(run({harness, "fault"}));
    ASSERT_TRUE(session.wait_for("ready"));
    ASSERT_TRUE(is_raw(session.slave_name()));
    // Enter makes the harness fault for real. The settings are checked before the status, so they
    // are verified even when the sanitizer ends the process its own way.
    session.type("\r");
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
    if (address_sanitizer) return;  // the sanitizer reports the fault and exits
    ASSERT_TRUE(died_by(session.exit_status(), SIGSEGV));
}

// Each instance is named by sigabbrev_np, so a test name reads as the signal's short name rather
// than a number.
INSTANTIATE_TEST_SUITE_P(Signals, SignalWayOut,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

TEST(ConsoleWaysOut, SuspendRestoresAndContinueTakesTheTerminalAgain) {
    PtySession session(run({harness, "job"}));
    ASSERT_TRUE(session.wait_for("ready"));
    ASSERT_TRUE(is_raw(session.slave_name()));
    session.type("\x1a");  // Ctrl+Z with processed input: the suspend key
    ASSERT_TRUE(session.wait_for("stopped")) << session.output();
    // While the harness is stopped, the terminal must be in its fresh state for whatever runs in
    // the foreground.
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
    // Typed into the restored terminal, fg and Enter continue the stopped job.
    session.type("fg\r");
    // Raw again: a key typed now arrives at once, without Enter and unechoed.
    session.pump(100);
    session.type("a");
    ASSERT_TRUE(session.wait_for("press char=97")) << session.output();
    EXPECT_TRUE(is_raw(session.slave_name()));
    session.type("q");
    // q ends the harness, which reports closed before it exits with status 0.
    ASSERT_TRUE(session.wait_for("closed")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

// --- kitty keyboard protocol ------------------------------------------------------

TEST(ConsoleKitty, ProtocolSwitchedOnWhenAnsweredAndOffAtExit) {
    // The query is sent whatever TERM says, as the xterm test below also shows, so only the reply
    // decides whether the protocol is used.
    PtySession session(run({harness, "events"}, {"TERM=xterm-kitty"}));
    // The layer asks; this test plays a terminal that speaks the protocol.
    ASSERT_TRUE(session.wait_for("\x1b[?u\x1b[c")) << session.output();
    // One write carries both answers, a flags reply and a device attributes reply, and after it
    // the layer must write the push sequence.
    session.type("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(session.wait_for("\x1b[>1u")) << session.output();
    session.type("\x1b[27u");  // Escape, unambiguous
    ASSERT_TRUE(session.wait_for("press char=27 vk=0x1B flags=0x0000")) << session.output();
    session.type("q");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    // At exit the layer must write the pop sequence, and it must come after the push.
    std::size_t pop = session.output().find("\x1b[<u");
    ASSERT_NE(pop, std::string::npos) << session.output();
    EXPECT_LT(session.output().find("\x1b[>1u"), pop);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST(ConsoleKitty, InterruptKeySentAsASequenceStillInterrupts) {
    PtySession session(run({harness, "events"}, {"TERM=xterm-kitty"}));
    ASSERT_TRUE(session.wait_for("\x1b[?u\x1b[c"));
    session.type("\x1b[?1u\x1b[?62c");
    ASSERT_TRUE(session.wait_for("\x1b[>1u"));
    session.type("\x1b[99;5u");  // Ctrl+C under processed input
    ASSERT_TRUE(session.wait_exit()) << session.output();
    ASSERT_TRUE(died_by(session.exit_status(), SIGINT));
    // No press is reported: the sequence raised SIGINT instead of becoming a key, yet the pop was
    // still written on that way out.
    EXPECT_EQ(session.output().find("press"), std::string::npos);
    EXPECT_NE(session.output().find("\x1b[<u"), std::string::npos);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST(ConsoleKitty, QuitKeySentAsASequenceIsAnOrdinaryKey) {
    PtySession session(run({harness, "events"}, {"TERM=xterm-kitty"}));
    ASSERT_TRUE(session.wait_for("\x1b[?u\x1b[c"));
    session.type("\x1b[?1u\x1b[?62c");
    ASSERT_TRUE(session.wait_for("\x1b[>1u"));
    session.type("\x1b[92;5u");  // Ctrl+\ under processed input
    // Unlike Ctrl+C, the quit key arrives as an ordinary key with character 28, and the program
    // runs on to a normal exit.
    ASSERT_TRUE(session.wait_for("press char=28")) << session.output();
    session.type("q");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
}

TEST(ConsoleKitty, ATerminalWithoutTheProtocolKeepsTheEscapeWait) {
    PtySession session(run({harness, "events"}, {"TERM=xterm"}));
    ASSERT_TRUE(session.wait_for("\x1b[?u\x1b[c"));
    session.type("\x1b[?62;22c");  // device attributes only
    // The pause lets the reply be taken on its own before ESC is typed, so the ESC is not read as
    // part of it.
    session.pump(50);
    session.type("\x1b");
    // With no protocol, the lone ESC becomes Escape only once the escape wait has passed.
    ASSERT_TRUE(session.wait_for("press char=27 vk=0x1B")) << session.output();
    session.type("q");
    ASSERT_TRUE(session.wait_exit());
    // Without a flags reply, neither push nor pop is ever written.
    EXPECT_EQ(session.output().find("\x1b[>1u"), std::string::npos);
    EXPECT_EQ(session.output().find("\x1b[<u"), std::string::npos);
}

}  // namespace
