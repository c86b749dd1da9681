// SPDX-License-Identifier: MIT
// The words the POSIX tests share: typing the dialogue into a program in a
// pseudo-terminal, how a process ended, and names for cases of a table.
// The texts themselves are in dialogue.h; the clock and ports in os.h.
#ifndef GOCOMTEST_TESTS_VOCABULARY_H
#define GOCOMTEST_TESTS_VOCABULARY_H

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"  // case_name
#include "dialogue.h"
#include "os.h"
#include "pty_session.h"
#include "terminal_settings.h"

using test_os::now_ms;
using test_os::unused_port;

// Types `line` and Enter once `prompt` is on the screen (its `occurrence`-th
// time), as a person would. Use under ASSERT_NO_FATAL_FAILURE.
inline void answer(PtySession& session, const std::string& prompt, const std::string& line,
                   int occurrence = 1, int timeout_ms = 20000) {
    ASSERT_TRUE(session.wait_for(prompt, timeout_ms, occurrence))
        << "no \"" << prompt << "\" on the screen:\n"
        << session.output();
    session.type(line + "\r");
}

// Answers the port and colour prompts: the game is then being set up.
inline void start_game(PtySession& session, const std::string& port, const std::string& colour) {
    ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::port_prompt, port));
    ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::colour_prompt, colour));
}

using Move = std::pair<int, int>;  // x, y
using Moves = std::vector<Move>;

// The operator's move typed at the `occurrence`-th x and y prompts.
inline void type_move(PtySession& session, const Move& m, int occurrence) {
    ASSERT_NO_FATAL_FAILURE(
        answer(session, dialogue::x_prompt, std::to_string(m.first), occurrence));
    ASSERT_NO_FATAL_FAILURE(
        answer(session, dialogue::y_prompt, std::to_string(m.second), occurrence));
}

// The opponent's moves as the program printed them on a terminal, in order.
inline Moves printed_moves(const std::string& screen) {
    static const std::regex line(dialogue::received + "(-?[0-9]+) (-?[0-9]+)\r\n");
    Moves moves;
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), line);
         it != std::sregex_iterator(); ++it)
        moves.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return moves;
}

// Plays `steps` steps at the keyboard against the opponent behind the
// program (colour 1 moves on odd steps): each own move is the first point of
// `preferred` not yet taken, each of the opponent's is read off the screen.
// Every move goes to `game` in order, Black first. `context` (a trace, say)
// is added to failure messages. Use under ASSERT_NO_FATAL_FAILURE.
inline void play_at_keyboard(PtySession& session, int colour, int steps, const Moves& preferred,
                             Moves* game, const std::function<std::string()>& context = {}) {
    std::set<Move> taken(game->begin(), game->end());
    int sent = 0, received = 0;
    for (int step = 1; step <= steps; ++step) {
        if ((step % 2 == 1) == (colour == 1)) {
            Move m{0, 0};
            for (const auto& p : preferred)
                if (!taken.count(p)) {
                    m = p;
                    break;
                }
            taken.insert(m);
            ASSERT_NO_FATAL_FAILURE(type_move(session, m, ++sent));
            game->push_back(m);
        } else {
            ASSERT_TRUE(session.wait_for(dialogue::received, 30000, ++received))
                << session.output() << (context ? context() : "");
            // The next step's line follows the whole move line.
            ASSERT_TRUE(session.wait_for(dialogue::step + std::to_string(step + 1) + "\r\n"))
                << session.output();
            Moves theirs = printed_moves(session.output());
            ASSERT_EQ(static_cast<int>(theirs.size()), received) << session.output();
            taken.insert(theirs.back());
            game->push_back(theirs.back());
        }
    }
}

// How a process ended, in words ("exited with status 0", "killed by signal
// 11 (Segmentation fault)").
inline std::string ending(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "status " + std::to_string(status);
}

// Whether a process whose wait status is `status` was ended by `signal`:
//   EXPECT_TRUE(died_by(session.exit_status(), SIGINT));
inline ::testing::AssertionResult died_by(int status, int signal) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted death by signal " << signal << " ("
                                         << strsignal(signal) << "); it " << ending(status);
}

// Sends `signal` to the process in `session`, which holds its terminal raw:
// the terminal must be given back as a fresh one has it, then the process
// must die by that same signal (under AddressSanitizer a SIGSEGV is reported
// and the process exits instead).
inline void expect_raw_terminal_restored_then_death_by(PtySession& session, int signal) {
    ASSERT_TRUE(is_raw(session.slave_name()));
    kill(session.pid(), signal);
    ASSERT_TRUE(session.wait_exit());
    EXPECT_EQ(settings_of(session.slave_name()), fresh_settings());
    if (address_sanitizer && signal == SIGSEGV) return;
    ASSERT_TRUE(died_by(session.exit_status(), signal));
}

#endif
