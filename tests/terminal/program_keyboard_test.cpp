// SPDX-License-Identifier: MIT
// The real program in a pseudo-terminal against the stand-in library: the
// keyboard poll while it waits for the opponent, keys at the prompts, and the
// terminal given back on every way out.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"
#include "screen_model.h"
#include "terminal_settings.h"

namespace {

class ProgramKeyboard : public ProgramFixture {
  protected:
    // A session whose opponent (colour 1) never moves unless `env` says so.
    PtyOptions options(std::vector<std::string> env = {}) const {
        return ProgramFixture::options("full", std::move(env));
    }

    // Port 1, colour 2: step 1 is the opponent's, so the program waits.
    static void start_waiting(PtySession& session) {
        ASSERT_TRUE(session.wait_for(dialogue::port_prompt)) << session.output();
        session.type("1\r");
        ASSERT_TRUE(session.wait_for(dialogue::colour_prompt)) << session.output();
        session.type("2\r");
        ASSERT_TRUE(session.wait_for(dialogue::step + "1\r\n")) << session.output();
    }
};

TEST_F(ProgramKeyboard, EscapeWhileWaitingEndsTheGame) {
    PtySession session(options());
    start_waiting(session);
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(session.exit_status(), 0);
    std::vector<std::string> log = calls();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "closecom");
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, FunctionKeyAndArrowWhileWaitingDoNotEndIt) {
    PtySession session(options());
    start_waiting(session);
    session.type("\x1bOP");  // F1: codes 0, 59
    session.pump(100);
    session.type("\x1b[A");  // Up: codes 224, 72
    session.pump(100);
    session.type("\x1b[1;3C");  // Alt+Right: codes 0, 157
    session.pump(300);
    EXPECT_EQ(session.output().find(dialogue::end_of_game), std::string::npos);
    EXPECT_FALSE(called("closecom"));
    EXPECT_FALSE(session.exited());
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, EscapeAtAPromptDoesNotEndIt) {
    PtySession session(options());
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for(dialogue::colour_prompt));
    session.type("\x1b");
    session.pump(100);  // longer than the Escape wait: a lone Escape
    session.type("2\r");
    ASSERT_TRUE(session.wait_for(dialogue::my_colour + "2\r\n")) << session.output();
    ASSERT_TRUE(session.wait_for(dialogue::step + "1\r\n")) << session.output();
    session.pump(200);
    EXPECT_EQ(session.output().find(dialogue::end_of_game), std::string::npos);
    EXPECT_FALSE(called("closecom"));
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, KeysTypedWhileWaitingAreTakenAndNeverReachThePrompt) {
    // The opponent's move comes after about a second of waiting.
    PtySession session(options({"STANDIN_MOVES=4,4", "STANDIN_ZEROS=1000"}));
    start_waiting(session);
    session.type("ab");
    session.pump(50);
    session.type("9");
    ASSERT_TRUE(session.wait_for(dialogue::received + "4 4\r\n", 20000)) << session.output();
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt)) << session.output();
    // Typed after the wait: read by the prompt, echoed there.
    session.type("5\r");
    ASSERT_TRUE(session.wait_for(dialogue::y_prompt)) << session.output();
    session.type("6\r");
    ASSERT_TRUE(session.wait_for(dialogue::step + "3\r\n")) << session.output();
    EXPECT_TRUE(called("sendxy 5 6")) << read_file(log_);
    // The keys of the wait were never echoed.
    std::string out = session.output();
    EXPECT_NE(out.find(dialogue::on_terminal()
                           .step_line(1)
                           .received_move(4, 4)
                           .step_line(2)
                           .move("5", "6")
                           .step_line(3)),
              std::string::npos)
        << out;
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, TypedAheadKeysAreTakenOnePerPassAndTheRestGoToTheNextPrompt) {
    // The colour and four more keys in one go, before the wait begins. The
    // opponent's move comes on the second pass, so the poll takes "a" on the
    // first pass and "b" on the second; "5" and Enter are the next prompt's.
    PtySession session(options({"STANDIN_MOVES=4,4", "STANDIN_ZEROS=1"}));
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for(dialogue::colour_prompt));
    session.type("2\rab5\r");
    ASSERT_TRUE(session.wait_for(dialogue::y_prompt)) << session.output();
    session.type("6\r");
    ASSERT_TRUE(session.wait_for(dialogue::step + "3\r\n")) << session.output();
    EXPECT_TRUE(called("sendxy 5 6")) << read_file(log_);
    EXPECT_NE(session.output().find(dialogue::on_terminal()
                                        .ask(dialogue::colour_prompt, "2")
                                        .line(dialogue::my_colour + "2")
                                        .line(dialogue::game_starts)
                                        .step_line(1)
                                        .received_move(4, 4)
                                        .step_line(2)
                                        .move("5", "6")),
              std::string::npos)
        << session.output();
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, KeysTypedAfterTheWaitReachThePromptEvenBeforeItShows) {
    // The move arrives at once; keys typed while the program is between the
    // wait and the prompt are the prompt's.
    PtySession session(options({"STANDIN_MOVES=4,4"}));
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for(dialogue::colour_prompt));
    session.type("2\r");
    ASSERT_TRUE(session.wait_for(dialogue::received + "4 4\r\n")) << session.output();
    session.type("7 8\r");
    ASSERT_TRUE(session.wait_for(dialogue::step + "3\r\n")) << session.output();
    EXPECT_TRUE(called("sendxy 7 8")) << read_file(log_);
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, StandardInputFromAFileWhileEscapeIsPressedAtTheTerminal) {
    std::string input = dir_ + "/input.txt";
    std::ofstream(input) << "1\n2\n";
    PtyOptions o = options();
    o.stdin_path = input;
    PtySession session(o);
    ASSERT_TRUE(session.wait_for(dialogue::step + "1\r\n")) << session.output();
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_TRUE(called("closecom"));
    // Nothing typed was echoed: the prompts read the file, not the terminal.
    EXPECT_NE(session.output().find(dialogue::port_prompt + dialogue::colour_prompt +
                                    dialogue::my_colour + "2\r\n"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

// --- Ways out: the terminal's settings afterwards are those of before ----------

TEST_F(ProgramKeyboard, InterruptKeyWhileWaitingEndsTheProgramWithoutClosecom) {
    PtySession session(options());
    start_waiting(session);
    ASSERT_TRUE(is_raw(session.slave_name()));
    session.type("\x03");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    ASSERT_TRUE(died_by(session.exit_status(), SIGINT));
    EXPECT_FALSE(called("closecom"));
    EXPECT_EQ(session.output().find(dialogue::end_of_game), std::string::npos);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, InterruptKeyAtAPrompt) {
    PtySession session(options());
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("12\x03");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    ASSERT_TRUE(died_by(session.exit_status(), SIGINT));
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, EndOfFileKeyAtAPromptEndsTheInput) {
    PtySession session(options({"STANDIN_INITCOM=0"}));
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("\x04");  // end of input: port_num stays 0
    ASSERT_TRUE(session.wait_for(dialogue::initcom_error + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_TRUE(called("initcom 0"));
    // The prompt's line ended before the next line was written.
    EXPECT_EQ(session.output(), dialogue::banner + "\r\n" + dialogue::port_prompt + "\r\n" +
                                    dialogue::initcom_error + "\r\n");
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, EndOfFileKeyAtAMovePromptEndsItsLine) {
    // The prompt that follows is left pending and shows at the front of the
    // next line, which starts a row of its own.
    PtySession session(options());
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for(dialogue::colour_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt)) << session.output();
    session.type("\x04");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt + "\r\n" + dialogue::y_prompt + dialogue::step +
                                 "2\r\n"))
        << session.output();
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit());
    EXPECT_TRUE(called("sendxy 0 0"));
    EXPECT_TRUE(called("closecom"));
}

// --- The quit key is an ordinary key ------------------------------------------

TEST_F(ProgramKeyboard, QuitKeyWhileWaitingIsDropped) {
    PtySession session(options());
    start_waiting(session);
    session.type("\x1c");
    session.pump(300);
    EXPECT_FALSE(session.exited()) << session.output();
    EXPECT_FALSE(called("closecom"));
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_TRUE(called("closecom"));
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, QuitKeyAtAPromptIsText) {
    // The character ends the number as any other non-digit does.
    PtySession session(options({"STANDIN_INITCOM=0"}));
    ASSERT_TRUE(session.wait_for(dialogue::port_prompt));
    session.type("7\x1c\r");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(session.output(), dialogue::banner + "\r\n" + dialogue::port_prompt + "7^\\\r\n" +
                                    dialogue::initcom_error + "\r\n");
    EXPECT_TRUE(called("initcom 7"));
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

// --- The screen while a line is typed ------------------------------------------

TEST_F(ProgramKeyboard, HalfTypedLineShownAgainAfterSuspendAndContinue) {
    // A shell's part is played by the console harness: Ctrl+Z stops the
    // program, "fg" continues it in the foreground.
    PtyOptions o = options();
    o.argv = {CONSOLE_HARNESS, "job", program};
    PtySession session(o);
    answer(session, dialogue::port_prompt, "1");
    answer(session, dialogue::colour_prompt, "1");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt)) << session.output();
    session.type("5");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt + "5")) << session.output();
    session.type("\x1a");
    ASSERT_TRUE(session.wait_for("stopped\r\n")) << session.output();
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
    session.type("fg\r");
    ASSERT_TRUE(session.wait_for("fg\r\n\r" + dialogue::x_prompt + "5")) << session.output();
    // The 5 is still the line's: Enter sends it.
    session.type("\r");
    answer(session, dialogue::y_prompt, "6");
    ASSERT_TRUE(session.wait_for(dialogue::step + "2\r\n")) << session.output();
    EXPECT_TRUE(called("sendxy 5 6")) << read_file(log_);
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit()) << session.output();
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

TEST_F(ProgramKeyboard, BackspaceErasesAcrossTheWrapOfANarrowWindow) {
    // 20 columns: " x= " and 25 digits take two rows; 25 Backspaces leave the
    // prompt alone on its row, as the line holds nothing.
    PtyOptions o = options();
    o.columns = 20;
    PtySession session(o);
    answer(session, dialogue::port_prompt, "1");
    answer(session, dialogue::colour_prompt, "1");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt)) << session.output();
    session.type("1234567890123456789012345");
    ASSERT_TRUE(session.wait_for("789012345")) << session.output();
    session.type(std::string(25, '\x7f'));
    session.pump(300);
    ScreenModel screen(20);
    screen.feed(session.output());
    int prompt_row = screen.cursor_row();
    EXPECT_EQ(screen.row(prompt_row), " x=") << session.output();
    EXPECT_EQ(screen.row(prompt_row + 1), "") << session.output();
    EXPECT_EQ(screen.cursor_column(), 4);
    // What the line holds is what the screen shows.
    session.type("3\r");
    answer(session, dialogue::y_prompt, "4");
    ASSERT_TRUE(session.wait_for(dialogue::step + "2\r\n")) << session.output();
    EXPECT_TRUE(called("sendxy 3 4")) << read_file(log_);
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit());
}

// --- Signals during the program's waits -----------------------------------------

// The signal mask of each thread of `pid` (from /proc), by thread id.
std::vector<std::pair<pid_t, unsigned long long>> blocked_signals(pid_t pid) {
    std::vector<std::pair<pid_t, unsigned long long>> threads;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0)
                threads.emplace_back(std::atoi(entry->d_name),
                                     std::stoull(line.substr(7), nullptr, 16));
        }
    }
    closedir(dir);
    return threads;
}

TEST_F(ProgramKeyboard, OnlyTheMainThreadTakesSignals) {
    // The console's reader thread blocks them, so every handler that changes
    // the terminal's mode runs on the main thread.
    PtySession session(options());
    start_waiting(session);
    auto threads = blocked_signals(session.pid());
    ASSERT_GE(threads.size(), 2u) << "no reader thread";
    const int handled[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGCONT,
                           SIGWINCH, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
    for (const auto& [tid, mask] : threads) {
        for (int sig : handled) {
            bool blocked = (mask >> (sig - 1)) & 1;
            // The main thread holds SIGPIPE back for the length of each write
            // (a closed reader must not end the game), so it may be seen
            // blocked there at any moment; the reader thread never takes it.
            if (sig == SIGPIPE && tid == session.pid()) continue;
            EXPECT_EQ(blocked, tid != session.pid())
                << "thread " << tid << (tid == session.pid() ? " (main)" : "") << ", signal "
                << sigabbrev_np(sig);
        }
    }
    session.type("\x1b");
    ASSERT_TRUE(session.wait_exit());
}

TEST_F(ProgramKeyboard, SignalsAtThePromptsAndDuringTheWaitChangeNothing) {
    // A burst of window-size changes while a line is typed, and of those and
    // continue signals while the program waits: the line arrives whole, the
    // wait goes on until the move comes, and the terminal stays raw.
    PtySession session(options({"STANDIN_MOVES=4,4", "STANDIN_ZEROS=1500", "STANDIN_SENDXY=1,0"}));
    auto burst = [&](std::vector<int> signals) {
        for (int i = 0; i < 200; ++i) {
            kill(session.pid(), signals[static_cast<std::size_t>(i) % signals.size()]);
            usleep(1000);
        }
    };
    answer(session, dialogue::port_prompt, "1");
    answer(session, dialogue::colour_prompt, "1");
    ASSERT_TRUE(session.wait_for(dialogue::x_prompt)) << session.output();
    session.type("1");
    burst({SIGWINCH});
    session.type("2\r");
    ASSERT_TRUE(session.wait_for(dialogue::y_prompt)) << session.output();
    burst({SIGWINCH});
    session.type("3\r");
    ASSERT_TRUE(session.wait_for(dialogue::step + "2\r\n")) << session.output();
    burst({SIGWINCH, SIGCONT});
    EXPECT_TRUE(is_raw(session.slave_name()));
    EXPECT_FALSE(called("receivexy 4 4"));  // still waiting after the burst
    ASSERT_TRUE(session.wait_for(
        dialogue::received + "4 4\r\n" + dialogue::step + "3\r\n" + dialogue::x_prompt, 20000))
        << session.output();
    session.type("5\r6\r");
    ASSERT_TRUE(session.wait_for(dialogue::sendxy_timeout + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_TRUE(called("sendxy 12 3")) << read_file(log_);
    EXPECT_TRUE(called("sendxy 5 6")) << read_file(log_);
    EXPECT_TRUE(called("closecom"));
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
}

class ProgramSignal : public ProgramKeyboard, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignal, WhileWaiting) {
    PtySession session(options());
    start_waiting(session);
    expect_raw_terminal_restored_then_death_by(session, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

}  // namespace
