// SPDX-License-Identifier: MIT
// The real program with the real library, in pseudo-terminals, typed at like
// a person would: two programs playing each other over TCP on loopback, and
// one program playing GNU Go through an exec: line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "vocabulary.h"

namespace {

const std::string program = GOCOMTEST_BIN;
const std::string library_dir = DAZIDO_LIB_DIR;

class ProgramGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir("dazido-game");
        ASSERT_FALSE(dir_.empty());
    }

    PtyOptions options(const std::string& line, const std::string& name,
                       std::vector<std::string> extra = {}) {
        PtyOptions o;
        o.argv = {program};
        o.env = std::move(extra);
        o.env.push_back("LD_LIBRARY_PATH=" + library_dir);
        o.env.push_back("DAZIDO_PORT1=" + line);
        o.env.push_back("DAZIDO_TRACE=" + dir_ + "/" + name + ".trace");
        o.cwd = dir_;
        return o;
    }

    // The trace of one side, for failure messages.
    std::string trace(const std::string& name) { return read_file(dir_ + "/" + name + ".trace"); }

    std::string dir_;
};

TEST_F(ProgramGame, TwoProgramsPlayTwentyMovesOverTcp) {
    const std::string port = std::to_string(unused_port());
    PtySession black(options("listen:127.0.0.1:" + port, "black"));
    ASSERT_TRUE(black.started());
    answer(black, dialogue::port_prompt, "1", 1);
    ASSERT_TRUE(black.wait_for(dialogue::colour_prompt)) << black.output();  // listening now
    PtySession white(options("tcp:127.0.0.1:" + port, "white"));
    ASSERT_TRUE(white.started());
    answer(white, dialogue::port_prompt, "1", 1);
    answer(black, dialogue::colour_prompt, "1", 1);
    answer(white, dialogue::colour_prompt, "2", 1);
    ASSERT_TRUE(black.wait_for(dialogue::game_starts + "\r\n")) << black.output() << trace("black");
    ASSERT_TRUE(white.wait_for(dialogue::game_starts + "\r\n")) << white.output() << trace("white");

    const Moves black_moves = {{4, 4},  {16, 16}, {4, 16},  {16, 4},  {10, 10},
                               {3, 10}, {0, 0},   {17, 10}, {10, 17}, {6, 6}};
    const Moves white_moves = {{16, 17}, {4, 17}, {0, 0},   {3, 4},   {10, 11},
                               {16, 3},  {10, 3}, {17, 11}, {11, 17}, {14, 14}};
    // Each side passes once, never right after the other (two passes in a row
    // end the game).
    for (int i = 0; i < 10; ++i) {
        type_move(black, black_moves[i], i + 1);
        ASSERT_TRUE(white.wait_for(dialogue::received, 20000, i + 1))
            << white.output() << trace("white");
        type_move(white, white_moves[i], i + 1);
        ASSERT_TRUE(black.wait_for(dialogue::received, 20000, i + 1))
            << black.output() << trace("black");
    }
    ASSERT_TRUE(black.wait_for(dialogue::step + "21\r\n")) << black.output();
    EXPECT_EQ(printed_moves(white.output()), black_moves);
    EXPECT_EQ(printed_moves(black.output()), white_moves);

    // White waits for step 21 and leaves with Escape; Black's next move then
    // finds the line closed.
    ASSERT_TRUE(white.wait_for(dialogue::step + "21\r\n")) << white.output();
    white.type("\x1b");
    ASSERT_TRUE(white.wait_for(dialogue::end_of_game + "\r\n")) << white.output();
    ASSERT_TRUE(white.wait_exit(10000));
    type_move(black, {9, 9}, 11);
    ASSERT_TRUE(black.wait_for(dialogue::sendxy_timeout + "\r\n")) << black.output();
    EXPECT_NE(black.output().find("dazido: sendxy: "), std::string::npos) << black.output();
    ASSERT_TRUE(black.wait_exit(10000));
}

// Two programs whose board sizes differ: the one with no size set follows
// the other and says so; two sizes set and different stop both newgames
// with both sizes named. A move always lands where it was typed.
struct SizesCase {
    const char* name;
    int black_size;  // DAZIDO_BOARDSIZE, or 0 (unset)
    int white_size;
    const char* black_says;  // a dazido: line Black shows, or ""
    const char* white_says;
};

void PrintTo(const SizesCase& c, std::ostream* os) { *os << c.name; }

class TwoSizes : public ProgramGame, public ::testing::WithParamInterface<SizesCase> {};

TEST_P(TwoSizes, TheGameIsPlayedOnOneSizeOrNotAtAll) {
    const SizesCase& c = GetParam();
    auto size_setting = [](int size) {
        return size ? std::vector<std::string>{"DAZIDO_BOARDSIZE=" + std::to_string(size)}
                    : std::vector<std::string>{};
    };
    const std::string port = std::to_string(unused_port());
    PtySession black(options("listen:127.0.0.1:" + port, "black", size_setting(c.black_size)));
    ASSERT_TRUE(black.started());
    answer(black, dialogue::port_prompt, "1", 1);
    ASSERT_TRUE(black.wait_for(dialogue::colour_prompt)) << black.output();
    PtySession white(options("tcp:127.0.0.1:" + port, "white", size_setting(c.white_size)));
    ASSERT_TRUE(white.started());
    answer(white, dialogue::port_prompt, "1", 1);
    answer(black, dialogue::colour_prompt, "1", 1);
    answer(white, dialogue::colour_prompt, "2", 1);
    const bool starts = c.black_size == 0 || c.white_size == 0 || c.black_size == c.white_size;
    const std::string outcome =
        starts ? dialogue::game_starts + "\r\n" : dialogue::newgame_timeout + "\r\n";
    ASSERT_TRUE(black.wait_for(outcome)) << black.output() << trace("black");
    ASSERT_TRUE(white.wait_for(outcome)) << white.output() << trace("white");
    for (auto* side : {&black, &white}) {
        const std::string says = side == &black ? c.black_says : c.white_says;
        const std::string& screen = side->output();
        if (says.empty()) {
            EXPECT_EQ(screen.find("dazido:"), std::string::npos) << screen;
        } else {
            EXPECT_NE(screen.find("dazido: " + says + "\r\n"), std::string::npos) << screen;
            EXPECT_EQ(count_occurrences(screen, "dazido:"), 1) << screen;
        }
    }
    if (!starts) return;
    type_move(black, {5, 3}, 1);
    ASSERT_TRUE(white.wait_for(dialogue::received + "5 3\r\n")) << white.output() << trace("white");
    type_move(white, {3, 5}, 1);
    ASSERT_TRUE(black.wait_for(dialogue::received + "3 5\r\n")) << black.output() << trace("black");
}

const SizesCase sizes_cases[] = {
    {"BlackNineWhiteUnset", 9, 0, "",
     "the peer plays on 9x9: playing on 9x9 too (no board size is set here)"},
    {"BlackUnsetWhiteNine", 0, 9,
     "the peer plays on 9x9: playing on 9x9 too (no board size is set here)", ""},
    {"NineAgainstThirteen", 9, 13, "newgame: the board sizes differ: 9x9 here, 13x13 for the peer",
     "newgame: the board sizes differ: 13x13 here, 9x9 for the peer"},
};

INSTANTIATE_TEST_SUITE_P(Sizes, TwoSizes, ::testing::ValuesIn(sizes_cases),
                         [](const ::testing::TestParamInfo<SizesCase>& c) {
                             return std::string(c.param.name);
                         });

std::string find_gnugo() {
    for (const char* path : {"/usr/games/gnugo", "/usr/bin/gnugo", "/usr/local/bin/gnugo"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// "dp" for 4,4 on 19x19; "" for a pass.
std::string sgf_point(const Move& m, int size) {
    if (m.first == 0 && m.second == 0) return "";
    return {static_cast<char>('a' + m.first - 1), static_cast<char>('a' + size - m.second)};
}

// ";B[pd];W[dp]..." from the moves in order, Black first.
std::string sgf_moves(const Moves& moves, int size) {
    std::string text;
    for (std::size_t i = 0; i < moves.size(); ++i)
        text += std::string(i % 2 == 0 ? ";B[" : ";W[") + sgf_point(moves[i], size) + "]";
    return text;
}

// The most copies the trace shows of any one command ("resend N: ..."), and
// all of them together.
std::pair<int, int> resends_in(const std::string& trace) {
    static const std::regex resend(", resend ([0-9]+): ");
    int most = 0, total = 0;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), resend);
         it != std::sregex_iterator(); ++it) {
        most = std::max(most, std::stoi((*it)[1]));
        ++total;
    }
    return {most, total};
}

// The moves of an SGF record as the same text, ignoring comments and setup.
std::string sgf_record_moves(const std::string& record) {
    static const std::regex node(";([BW])\\[([a-s]{0,2})\\]");
    std::string text;
    for (auto it = std::sregex_iterator(record.begin(), record.end(), node);
         it != std::sregex_iterator(); ++it)
        text += ";" + (*it)[1].str() + "[" + (*it)[2].str() + "]";
    return text;
}

struct GnuGoCase {
    const char* name;
    int colour;       // ours; GNU Go plays the other
    bool pty_device;  // through a socat-made pty opened as a serial device, not exec:
    bool fixed;       // GNU Go is told its colour; otherwise it takes the one we leave
    const char* level = " --level 1";  // answers at once; "" for its default
    int board = 19;
    int own_moves = 6;
    int gnugo_size = 0;     // GNU Go's --boardsize, or 0
    bool board_set = true;  // DAZIDO_BOARDSIZE=board; otherwise unset (19)
};

void PrintTo(const GnuGoCase& c, std::ostream* os) { *os << c.name; }

class AgainstGnuGo : public ProgramGame, public ::testing::WithParamInterface<GnuGoCase> {
  protected:
    void TearDown() override {
        if (socat_ > 0) {
            // socat stays when our side closes the pty: end it by its pid.
            ::kill(socat_, SIGTERM);
            ::waitpid(socat_, nullptr, 0);
        }
    }

    // Starts socat with GNU Go on one side and a pty linked at `link` on the
    // other; false when the link did not appear.
    bool start_socat(const std::string& socat, const std::string& link,
                     const std::string& command) {
        socat_ = ::fork();
        if (socat_ == 0) {
            std::string pty = "PTY,link=" + link + ",raw,echo=0";
            std::string exec = "EXEC:" + command + ",pty,raw,echo=0";
            ::execl(socat.c_str(), "socat", pty.c_str(), exec.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (::access(link.c_str(), F_OK) == 0) return true;
            ::usleep(10000);
        }
        return false;
    }

    pid_t socat_ = -1;
};

TEST_P(AgainstGnuGo, MovesArriveAndMatchGnuGosRecord) {
    const std::string gnugo = find_gnugo();
    if (gnugo.empty())
        GTEST_SKIP() << "gnugo is not installed (Debian package gnugo; CI installs it)";
    const GnuGoCase& c = GetParam();
    const int colour = c.colour;
    const std::string name = colour == 1 ? "black" : "white";
    const std::string record = dir_ + "/gnugo.sgf";
    // GNU Go takes the other colour, told or by itself (as scripts/play starts
    // it), and the board size we answer.
    const std::string told = !c.fixed ? "" : colour == 1 ? " --color white" : " --color black";
    const std::string told_size =
        c.gnugo_size ? " --boardsize " + std::to_string(c.gnugo_size) : std::string();
    const std::string command =
        gnugo + " --mode gmp --quiet" + c.level + told + told_size + " -o " + record;
    std::string line = "exec:" + command;
    if (c.pty_device) {
        const std::string socat = "/usr/bin/socat";
        if (::access(socat.c_str(), X_OK) != 0)
            GTEST_SKIP() << "socat is not installed (Debian package socat; CI installs it)";
        line = dir_ + "/ttyGMP";
        ASSERT_TRUE(start_socat(socat, line, command));
    }
    std::vector<std::string> extra;
    if (c.board_set) extra.push_back("DAZIDO_BOARDSIZE=" + std::to_string(c.board));
    PtySession session(options(line, name, extra));
    ASSERT_TRUE(session.started());
    answer(session, dialogue::port_prompt, "1", 1);
    answer(session, dialogue::colour_prompt, std::to_string(colour), 1);
    ASSERT_TRUE(session.wait_for(dialogue::game_starts + "\r\n"))
        << session.output() << trace(name);

    const Moves preferred =
        c.board == 19 ? Moves{{4, 4},  {16, 16}, {4, 16},  {16, 4}, {10, 10}, {3, 10},
                              {10, 3}, {17, 10}, {10, 17}, {6, 6},  {14, 14}, {6, 14}}
                      : Moves{{3, 3}, {7, 7}, {3, 7}, {7, 3}, {5, 5}, {2, 5}, {5, 2}, {8, 5}};
    Moves game;  // every move in order, Black first
    // The last step is GNU Go's, so that it then waits for us and its record
    // stays as it is while we read it.
    const int own_moves = c.own_moves;
    const int steps = 2 * own_moves + (colour == 2 ? 1 : 0);
    ASSERT_NO_FATAL_FAILURE(
        play_at_keyboard(session, colour, steps, preferred, &game, [&] { return trace(name); }));
    // GNU Go rewrites its record after every move; wait until it has all.
    const std::string expected = sgf_moves(game, c.board);
    std::string moves_in_record;
    for (int i = 0; i < 100 && moves_in_record != expected; ++i) {
        session.pump(50);
        moves_in_record = sgf_record_moves(read_file(record));
    }
    EXPECT_EQ(moves_in_record, expected) << read_file(record) << trace(name);
    EXPECT_NE(read_file(record).find("SZ[" + std::to_string(c.board) + "]"), std::string::npos)
        << read_file(record);
    EXPECT_EQ(session.output().find("dazido:"), std::string::npos) << session.output();
    // A clean line: a copy now and then (GNU Go reads nothing while it
    // thinks), a few at most for any one command, never a stream of them.
    const auto resends = resends_in(trace(name));
    EXPECT_LE(resends.first, 3) << trace(name);
    EXPECT_LE(resends.second, own_moves) << trace(name);
}

const GnuGoCase gnugo_cases[] = {
    {"AsBlack", 1, false, true},
    {"AsWhite", 2, false, true},
    {"AsBlackGnuGoTakesTheOtherColour", 1, false, false},
    {"AsWhiteGnuGoTakesTheOtherColour", 2, false, false},
    {"AsBlackThroughAPtyDevice", 1, true, true},
    // GNU Go thinking as it does by default, and at level 10 (seconds a move
    // on 19x19; a small board keeps these short).
    {"AsBlackAtItsDefaultLevelOn9x9", 1, false, true, "", 9, 3},
    {"AsWhiteAtItsDefaultLevelOn9x9", 2, false, true, "", 9, 3},
    {"AsBlackAtLevel10On9x9", 1, false, true, " --level 10", 9, 3},
    {"AsWhiteAtLevel10On9x9", 2, false, true, " --level 10", 9, 3},
    // GNU Go started with another size than ours: it asks ours and takes it.
    {"AsBlackGnuGoToldNineOursUnset", 1, false, true, " --level 1", 19, 6, 9, false},
    {"AsWhiteGnuGoToldNineOursUnset", 2, false, true, " --level 1", 19, 6, 9, false},
    {"AsBlackGnuGoToldThirteenOursNine", 1, false, true, " --level 1", 9, 3, 13, true},
    {"AsWhiteGnuGoToldThirteenOursNine", 2, false, true, " --level 1", 9, 3, 13, true},
};

INSTANTIATE_TEST_SUITE_P(Lines, AgainstGnuGo, ::testing::ValuesIn(gnugo_cases),
                         [](const ::testing::TestParamInfo<GnuGoCase>& c) {
                             return std::string(c.param.name);
                         });

}  // namespace
