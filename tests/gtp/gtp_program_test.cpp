// SPDX-License-Identifier: MIT
// The real program with the real library on a gtp: line, in a
// pseudo-terminal, typed at like a person would: against GNU Go in its GTP
// mode (a real engine), and against the scripted engine for resign, refusal,
// a long think and an engine that writes on its standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "vocabulary.h"

namespace {

const std::string program = GOCOMTEST_BIN;
const std::string library_dir = DAZIDO_LIB_DIR;
const std::string scripted_engine = SCRIPTED_GTP_ENGINE;

std::string find_gnugo() {
    for (const char* path : {"/usr/games/gnugo", "/usr/bin/gnugo", "/usr/local/bin/gnugo"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// "black D4" for Black's 4,4 on 19x19 ("black PASS" for a pass), as GNU Go
// lists its move history.
std::string history_entry(bool black, const Move& m) {
    const char* columns = "ABCDEFGHJKLMNOPQRST";
    std::string vertex = m.first == 0 ? "PASS" : columns[m.first - 1] + std::to_string(m.second);
    return std::string(black ? "black " : "white ") + vertex;
}

class GtpProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir("dazido-gtp-game");
        ASSERT_FALSE(dir_.empty());
    }

    PtyOptions options(const std::string& engine, bool traced = true) {
        PtyOptions o;
        o.argv = {program};
        o.env.push_back("LD_LIBRARY_PATH=" + library_dir);
        o.env.push_back("DAZIDO_PORT1=gtp:" + engine);
        o.env.push_back(traced ? "DAZIDO_TRACE=" + dir_ + "/trace" : "DAZIDO_TRACE=");
        o.cwd = dir_;
        return o;
    }
    std::string trace() { return read_file(dir_ + "/trace"); }

    // Port 1, our colour, and the game under way.
    void start(PtySession& session, int colour) {
        ASSERT_TRUE(session.started());
        answer(session, dialogue::port_prompt, "1");
        answer(session, dialogue::colour_prompt, std::to_string(colour));
        ASSERT_TRUE(session.wait_for(dialogue::game_starts + "\r\n"))
            << session.output() << trace();
    }

    std::string dir_;
};

class AgainstGnuGoOverGtp : public GtpProgram, public ::testing::WithParamInterface<int> {};

// Six moves each way, then an illegal move typed: it is refused, the game
// ends, and GNU Go's own move history (asked for as the engine quits) holds
// every move in order.
TEST_P(AgainstGnuGoOverGtp, EveryPrintedMoveIsInGnuGosHistory) {
    const std::string gnugo = find_gnugo();
    if (gnugo.empty())
        GTEST_SKIP() << "gnugo is not installed (Debian package gnugo; CI installs it)";
    const int colour = GetParam();
    // Before our quit, the engine is asked for its move history (an id we
    // never use); tee keeps everything it wrote.
    const std::string engine = "sed -u 's/^[0-9]* quit$/999999 move_history\\n&/' | " + gnugo +
                               " --mode gtp --level 1 | tee " + dir_ + "/engine.out";
    PtySession session(options(engine));
    start(session, colour);

    const Moves preferred = {{4, 4},  {16, 16}, {4, 16},  {16, 4}, {10, 10}, {3, 10},
                             {10, 3}, {17, 10}, {10, 17}, {6, 6},  {14, 14}, {6, 14}};
    Moves game;                                    // every move in order, Black first
    const int steps = 12 + (colour == 2 ? 1 : 0);  // the last step is GNU Go's
    ASSERT_NO_FATAL_FAILURE(
        play_at_keyboard(session, colour, steps, preferred, &game, [&] { return trace(); }));
    int sent = (steps + (colour == 1 ? 1 : 0)) / 2;  // own moves typed so far
    // A point already taken: refused before it reaches the engine.
    type_move(session, game.front(), ++sent);
    ASSERT_TRUE(session.wait_for(dialogue::sendxy_timeout + "\r\n")) << session.output();
    EXPECT_NE(session.output().find("dazido: sendxy: move " + std::to_string(game.front().first) +
                                    "," + std::to_string(game.front().second) +
                                    " refused: point already occupied\r\n"),
              std::string::npos)
        << session.output();
    ASSERT_TRUE(session.wait_exit(10000));

    std::string expected;  // most recent first, as GNU Go lists it
    for (std::size_t i = game.size(); i-- > 0;)
        expected += (expected.empty() ? "=999999 " : "\n") + history_entry(i % 2 == 0, game[i]);
    const std::string out = read_file(dir_ + "/engine.out");
    EXPECT_NE(out.find(expected + "\n\n"), std::string::npos) << "expected:\n"
                                                              << expected << "\nGNU Go wrote:\n"
                                                              << out;
    // One dazido: line, the refusal; GNU Go's own chatter stayed off the screen.
    EXPECT_EQ(count_occurrences(session.output(), "dazido:"), 1) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Colours, AgainstGnuGoOverGtp, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& c) {
                             return std::string(c.param == 1 ? "AsBlack" : "AsWhite");
                         });

TEST_F(GtpProgram, GnuGoRefusesABoardTooLargeForItInItsOwnWords) {
    const std::string gnugo = find_gnugo();
    if (gnugo.empty())
        GTEST_SKIP() << "gnugo is not installed (Debian package gnugo; CI installs it)";
    PtyOptions o = options(gnugo + " --mode gtp --level 1");
    o.env.push_back("DAZIDO_BOARDSIZE=25");
    PtySession session(o);
    ASSERT_TRUE(session.started());
    answer(session, dialogue::port_prompt, "1");
    answer(session, dialogue::colour_prompt, "1");
    ASSERT_TRUE(session.wait_for(dialogue::newgame_timeout + "\r\n")) << session.output();
    EXPECT_NE(session.output().find(
                  "dazido: newgame: the engine refused \"boardsize 25\": unacceptable size\r\n"),
              std::string::npos)
        << session.output();
    ASSERT_TRUE(session.wait_exit(10000));
}

// GNU Go refuses a move that our board allows once their positions differ:
// here it loads a position with a white stone on E5 where it was told the
// komi, so our board is empty there and GNU Go's is not.
TEST_F(GtpProgram, GnuGoRefusesATypedMoveInItsOwnWords) {
    const std::string gnugo = find_gnugo();
    if (gnugo.empty())
        GTEST_SKIP() << "gnugo is not installed (Debian package gnugo; CI installs it)";
    {
        std::ofstream position(dir_ + "/position.sgf");
        position << "(;GM[1]FF[4]SZ[19]KM[6.5]AW[eo])\n";
    }
    const std::string engine = "sed -u 's|^\\([0-9]*\\) komi .*$|\\1 loadsgf " + dir_ +
                               "/position.sgf|' | " + gnugo + " --mode gtp --level 1";
    PtySession session(options(engine));
    start(session, 1);
    type_move(session, {5, 5}, 1);
    ASSERT_TRUE(session.wait_for(dialogue::sendxy_timeout + "\r\n")) << session.output() << trace();
    EXPECT_NE(session.output().find(
                  "dazido: sendxy: the engine refused \"play black E5\": illegal move\r\n"),
              std::string::npos)
        << session.output();
    ASSERT_TRUE(session.wait_exit(10000));
}

TEST_F(GtpProgram, TheEnginesRefusalIsPrintedInItsWords) {
    PtySession session(options(scripted_engine + " --refuse D4"));
    start(session, 1);
    type_move(session, {4, 4}, 1);
    ASSERT_TRUE(session.wait_for(dialogue::sendxy_timeout + "\r\n")) << session.output();
    EXPECT_NE(session.output().find(
                  "dazido: sendxy: the engine refused \"play black D4\": illegal move\r\n"),
              std::string::npos)
        << session.output();
    ASSERT_TRUE(session.wait_exit(10000));
}

TEST_F(GtpProgram, EscapeEndsTheWaitAtOnceWhileTheEngineThinks) {
    PtySession session(options(scripted_engine + " --think 60000"));
    start(session, 1);
    type_move(session, {4, 4}, 1);
    ASSERT_TRUE(session.wait_for(dialogue::step + "2\r\n")) << session.output();
    session.pump(300);
    session.type("\x1b");
    // The engine would answer in a minute; the program ends in a moment.
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n", 5000))
        << session.output() << trace();
    ASSERT_TRUE(session.wait_exit(5000));
    EXPECT_NE(trace().find("gtp -> 10 quit"), std::string::npos) << trace();
}

TEST_F(GtpProgram, ResignIsSaidOnceAndTheProgramWaitsForEscape) {
    // Untraced: the engine's standard error then goes nowhere, never to the screen.
    PtySession session(options(scripted_engine + " --resign-after 0 --stderr", false));
    start(session, 2);
    ASSERT_TRUE(session.wait_for("dazido: the engine resigned\r\n")) << session.output();
    session.pump(500);  // receivexy called some fifty times more
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n", 5000)) << session.output();
    ASSERT_TRUE(session.wait_exit(5000));
    EXPECT_EQ(count_occurrences(session.output(), "dazido:"), 1) << session.output();
    EXPECT_EQ(session.output().find("engine got"), std::string::npos) << session.output();
}

// The person passes, then the engine: the end is on the screen before the
// engine's pass is printed, with the engine's count, and says what the next
// move typed does; it does that, and the record has the count.
TEST_F(GtpProgram, TheEnginesPassAfterOursIsToldAsTheEndAtOnce) {
    PtyOptions o = options(scripted_engine + " --moves pass --final-score W+7.5");
    o.env.push_back("DAZIDO_SGF=" + dir_ + "/game.sgf");
    o.env.push_back("DAZIDO_BOARDSIZE=9");
    PtySession session(o);
    start(session, 1);
    type_move(session, {0, 0}, 1);
    const std::string over =
        "dazido: the game is over: both sides passed; the engine counts W+7.5; the next move "
        "typed is refused, which ends the game\r\n";
    ASSERT_TRUE(session.wait_for(over + dialogue::received + "0 0\r\n" + dialogue::step + "3\r\n"))
        << session.output() << trace();
    type_move(session, {5, 5}, 2);
    ASSERT_TRUE(session.wait_for(dialogue::sendxy_timeout + "\r\n")) << session.output();
    ASSERT_TRUE(session.wait_exit(10000));
    EXPECT_NE(session.output().find("dazido: sendxy: the game is over: both sides passed\r\n" +
                                    dialogue::sendxy_timeout),
              std::string::npos)
        << session.output();
    EXPECT_EQ(count_occurrences(session.output(), "dazido:"), 2) << session.output();
    EXPECT_NE(read_file(dir_ + "/game.sgf").find("SZ[9]KM[6.5]RE[W+7.5];B[];W[])"),
              std::string::npos)
        << read_file(dir_ + "/game.sgf");
}

// The program ends by Escape (closecom) or by Ctrl+C (a signal: no cleanup
// runs). Escape, while the engine thinks, ends the engine's whole process
// group, even an engine that goes on after quit. Ctrl+C does not reach the
// engine, in a group of its own: behind a pipeline at the prompt it meets
// the end of its input and goes by itself; while it thinks, a plain command
// (the program's direct child) is ended by the program's death, within a
// second, though it would think for a minute and then linger.
TEST_F(GtpProgram, NoEngineIsLeftBehindWhenTheProgramEnds) {
    struct Case {
        const char* how;
        const char* key;
        const char* engine_options;
        bool thinking;       // a move typed first, so that the engine is in a genmove
        const char* behind;  // after the engine's command: " | cat", a pipeline
        int within_ms;       // the engine is gone this long after the program
    } cases[] = {
        {"Escape", "\x1b", "--think 60000 --linger", true, " | cat", 3000},
        {"Ctrl+C at the prompt", "\x03", "", false, " | cat", 3000},
        {"Ctrl+C while it thinks", "\x03", "--think 60000 --linger", true, "", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string pid_file = dir_ + "/pid";
        ::unlink(pid_file.c_str());
        PtySession session(options(scripted_engine + " " + c.engine_options + " --pid-file " +
                                   pid_file + c.behind));
        start(session, 1);
        long pid = 0, group = 0;
        std::istringstream(read_file(pid_file)) >> pid >> group;
        ASSERT_GT(group, 1) << read_file(pid_file);
        EXPECT_NE(group, static_cast<long>(session.pid()));  // not the program's group
        if (c.thinking) {
            type_move(session, {4, 4}, 1);
            ASSERT_TRUE(session.wait_for(dialogue::step + "2\r\n")) << session.output();
        }
        session.pump(300);
        session.type(c.key);
        ASSERT_TRUE(session.wait_exit(5000)) << session.output() << trace();
        EXPECT_EQ(left_in_group(group, c.within_ms), 0) << session.output() << trace();
    }
}
}  // namespace
