// SPDX-License-Identifier: MIT
// The real dazido-gtp with the real library, spoken to over pipes as a
// board program speaks to its engine: the framing of GTP and where the
// library's words go; GNU Go (GTP) against GNU Go (GMP) reached through it,
// to the end of the game in both colours; and a person at gocomtest, in a
// pseudo-terminal, playing a GTP controller through it over TCP.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gtp_child.h"
#include "pty_session.h"
#include "vocabulary.h"

namespace {

const std::string bridge_program = DAZIDO_GTP_BIN;
const std::string gocomtest_program = GOCOMTEST_BIN;
const std::string library_dir = DAZIDO_LIB_DIR;

std::string find_gnugo() {
    for (const char* path : {"/usr/games/gnugo", "/usr/bin/gnugo", "/usr/local/bin/gnugo"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

class BridgeProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir("dazido-gtp-bridge");
        ASSERT_FALSE(dir_.empty());
    }
    std::string stderr_path() const { return dir_ + "/stderr"; }
    std::string errors() const { return read_file(stderr_path()); }
    // dazido-gtp on `line`, the library's trace in the test's folder.
    std::vector<std::string> bridge(const std::string& line) const {
        return {bridge_program, "--line", line};
    }
    std::vector<std::string> env() const {
        return {"DAZIDO_TRACE=" + dir_ + "/trace",
                "DAZIDO_SGF=", "DAZIDO_BOARDSIZE=", "DAZIDO_QUIET="};
    }

    std::string dir_;
};

// A board program's commands as they come: CR LF, tabs, comments, blank
// lines, ids; every response in order, ids echoed, each ended by an empty
// line, and the end of input ending the engine with status 0.
TEST_F(BridgeProgram, FramesEveryResponseAndEndsAtTheEndOfInput) {
    GtpChild child(bridge("tcp:127.0.0.1:9"), env(), stderr_path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(
        child.write("1 protocol_version\r\n"
                    "# a comment line\n"
                    "\n  \t \r\n"
                    "2\tname # the engine's name\n"
                    "known_command\tgenmove\n"
                    "33 frobnicate\n"
                    "44\n"
                    "boardsize 9\n"
                    "showboard"));  // the last line without its line feed
    child.close_input();
    ASSERT_TRUE(child.wait_exit(10000)) << child.output();
    EXPECT_EQ(child.status(), 0);
    const std::string expected =
        "=1 2\n\n"
        "=2 dazido-gtp\n\n"
        "= true\n\n"
        "?33 unknown command\n\n"
        "?44 syntax error: a command name must follow the id\n\n"
        "=\n\n"
        "=\ndazido-gtp  9x9, komi 6.5\n";
    EXPECT_EQ(child.output().substr(0, expected.size()), expected) << child.output();
    const std::string last = "  A B C D E F G H J\ntaken: Black 0, White 0    Black to play\n\n";
    EXPECT_EQ(child.output().substr(child.output().size() - last.size()), last) << child.output();
}

// A line that cannot open: the failure is a GTP response in the library's
// words on standard output, the library's own "dazido:" line is on standard
// error only, and the engine goes on until quit, which ends it with 0.
TEST_F(BridgeProgram, TheLibrarysWordsAreAFailureAndStandardOutputHoldsOnlyGtp) {
    const int port = unused_port();
    GtpChild child(bridge("tcp:127.0.0.1:" + std::to_string(port)), env(), stderr_path());
    const GtpResponse refused = child.ask("5 play black D4", 20000);
    ASSERT_TRUE(refused.answered) << child.output();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.id, "5");
    EXPECT_NE(refused.text.find("port 1: "), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find(std::to_string(port)), std::string::npos) << refused.text;
    EXPECT_EQ(child.ask("6 name").text, "dazido-gtp");
    EXPECT_TRUE(child.ask("quit").success);
    ASSERT_TRUE(child.wait_exit(10000));
    EXPECT_EQ(child.status(), 0);
    EXPECT_EQ(child.output().find("dazido:"), std::string::npos) << child.output();
    EXPECT_NE(errors().find("dazido: port 1: "), std::string::npos) << errors();
}

// Two copies, A listening and B connecting to it, so that the test holds
// both ends: A's board program plays D4, B's takes it and answers E5 (A
// reads the line between commands, so B is answered at once), A's plays C3,
// and A's genmove then waits, as B's board program makes no further move.
class TwoCopies : public BridgeProgram {
  protected:
    void SetUp() override {
        BridgeProgram::SetUp();
        const std::string port = std::to_string(unused_port());
        a_ = std::make_unique<GtpChild>(bridge("listen:127.0.0.1:" + port), env(), stderr_path());
        b_ = std::make_unique<GtpChild>(bridge("tcp:127.0.0.1:" + port), env(), dir_ + "/b.stderr");
        ASSERT_TRUE(a_->write("boardsize 9\nplay black D4\n"));  // A listens, then waits for B
        ASSERT_TRUE(b_->ask("boardsize 9").success);
        GtpResponse d4;
        for (int tries = 0; tries < 100 && !d4.success; ++tries) {
            // B's connection is refused until A has started listening.
            d4 = b_->ask("genmove black", 30000);
            if (!d4.success) ::usleep(50000);
        }
        ASSERT_EQ(d4.text, "D4") << errors();
        ASSERT_TRUE(a_->read_response(10000).success);
        ASSERT_TRUE(a_->read_response(30000).success) << errors();
        ASSERT_TRUE(b_->ask("play white E5").success);  // A answers it between commands
        ASSERT_TRUE(a_->write("7 genmove white\n"));
        ASSERT_EQ(a_->read_response(30000).text, "E5");
        ASSERT_TRUE(a_->ask("play black C3").success);
        ASSERT_TRUE(a_->write("8 genmove white\n"));
        EXPECT_FALSE(a_->read_response(300).answered) << "genmove answered without a move";
    }
    // B has A's last move, and its next is refused in the library's words
    // for the closed line.
    void expect_b_sees_the_line_closed() {
        EXPECT_EQ(b_->ask("genmove black").text, "C3");
        const GtpResponse after = b_->ask("play white G7", 30000);
        ASSERT_TRUE(after.answered);
        EXPECT_FALSE(after.success);
        EXPECT_FALSE(after.text.empty());
        EXPECT_EQ(b_->output().find("dazido:"), std::string::npos) << b_->output();
    }

    std::unique_ptr<GtpChild> a_, b_;
};

// SIGTERM while genmove waits ends A by that signal, its line closed on the
// way out.
TEST_F(TwoCopies, ASignalWhileGenmoveWaitsEndsTheEngineAndClosesItsLine) {
    ASSERT_EQ(::kill(a_->pid(), SIGTERM), 0);
    ASSERT_TRUE(a_->wait_exit(10000));
    EXPECT_TRUE(WIFSIGNALED(a_->status()) && WTERMSIG(a_->status()) == SIGTERM)
        << ending(a_->status());
    expect_b_sees_the_line_closed();
}

// A board program that goes away while genmove waits (its end of our output
// closed; our input stays open) ends the wait, and the engine with it.
TEST_F(TwoCopies, ABoardProgramThatHasGoneEndsTheWait) {
    a_->close_output();
    ASSERT_TRUE(a_->wait_exit(10000)) << "genmove went on waiting for nobody";
    EXPECT_TRUE(WIFEXITED(a_->status())) << ending(a_->status());
    expect_b_sees_the_line_closed();
}

// A person at gocomtest, White, listening on TCP; the board program Black
// through dazido-gtp. Moves go both ways and show on both sides; then the
// person leaves (Ctrl+C at a prompt) while genmove waits for White's move,
// and genmove answers with the library's reason for the closed line.
TEST_F(BridgeProgram, APersonAtGocomtestPlaysAGtpControllerOverTcp) {
    const std::string port = std::to_string(unused_port());
    PtyOptions o;
    o.argv = {gocomtest_program};
    o.env = {"LD_LIBRARY_PATH=" + library_dir, "DAZIDO_PORT1=listen:127.0.0.1:" + port,
             "DAZIDO_BOARDSIZE=9", "DAZIDO_TRACE=" + dir_ + "/person.trace"};
    o.cwd = dir_;
    PtySession person(o);
    ASSERT_NO_FATAL_FAILURE(start_game(person, "1", "2"));  // listening from here on

    GtpChild board(bridge("tcp:127.0.0.1:" + port), env(), stderr_path());
    ASSERT_TRUE(board.ask("boardsize 9").success);
    ASSERT_TRUE(board.ask("clear_board").success);
    const auto black = [&](const std::string& vertex, const std::string& shown, int id) {
        ASSERT_TRUE(board.write(std::to_string(id) + " play black " + vertex + "\n"));
        ASSERT_TRUE(person.wait_for(dialogue::received + shown + "\r\n", 30000))
            << person.output() << errors();
        const GtpResponse r = board.read_response(30000);
        EXPECT_TRUE(r.success && r.id == std::to_string(id)) << r.text;
    };
    const auto white = [&](const Move& typed, int occurrence, const std::string& vertex) {
        ASSERT_NO_FATAL_FAILURE(type_move(person, typed, occurrence));
        const GtpResponse r = board.ask("genmove white", 30000);
        EXPECT_TRUE(r.success) << r.text << errors();
        EXPECT_EQ(r.text, vertex);
    };
    ASSERT_NO_FATAL_FAILURE(black("C3", "3 3", 1));
    ASSERT_NO_FATAL_FAILURE(white({7, 7}, 1, "G7"));
    ASSERT_NO_FATAL_FAILURE(black("C7", "3 7", 2));
    ASSERT_NO_FATAL_FAILURE(white({7, 3}, 2, "G3"));
    ASSERT_NO_FATAL_FAILURE(black("pass", "0 0", 3));
    const std::string shown = board.ask("showboard").text;
    EXPECT_NE(shown.find("7 . . X . . . O . . 7"), std::string::npos) << shown;
    EXPECT_NE(shown.find("3 . . X . . . O . . 3"), std::string::npos) << shown;

    ASSERT_TRUE(person.wait_for(dialogue::x_prompt, 10000, 3));
    ASSERT_TRUE(board.write("9 genmove white\n"));
    EXPECT_FALSE(board.read_response(300).answered) << "genmove answered without a move";
    person.type("\x03");
    ASSERT_TRUE(person.wait_exit(10000)) << person.output();
    const GtpResponse gone = board.read_response(30000);
    ASSERT_TRUE(gone.answered) << errors();
    EXPECT_FALSE(gone.success);
    EXPECT_EQ(gone.id, "9");
    EXPECT_NE(errors().find("dazido: " + gone.text), std::string::npos)
        << "the response is the library's last word:\n"
        << gone.text << "\n"
        << errors();
    RecordProperty("reason", gone.text);
    EXPECT_TRUE(board.ask("quit").success);
    ASSERT_TRUE(board.wait_exit(10000));
    EXPECT_EQ(board.status(), 0);
}

// GNU Go's own record of the game (its -o file): the moves in order, as
// "B C3", "W pass".
std::vector<std::string> record_moves(const std::string& sgf, int size) {
    static const std::regex move(";\\s*([BW])\\[([a-z]{0,2})\\]");
    const char* columns = "ABCDEFGHJKLMNOPQRST";
    std::vector<std::string> moves;
    for (auto it = std::sregex_iterator(sgf.begin(), sgf.end(), move); it != std::sregex_iterator();
         ++it) {
        const std::string point = (*it)[2];
        std::string vertex = "pass";
        if (point.size() == 2 && !(size <= 19 && point == "tt"))
            vertex = columns[point[0] - 'a'] + std::to_string(size - (point[1] - 'a'));
        moves.push_back((*it)[1].str() + " " + vertex);
    }
    return moves;
}

// Which colour the GMP side (behind dazido-gtp) plays.
class GnuGoAgainstGnuGo : public BridgeProgram, public ::testing::WithParamInterface<bool> {};

// A small controller, as a board program would be: GNU Go in GTP mode plays
// one colour, GNU Go in GMP mode reached through dazido-gtp the other, on
// 9x9, until both pass or one resigns. Every move one side makes is played
// on the other and must be accepted; at the end GNU Go's GMP record holds
// the same moves, so nothing was lost or changed on the line.
TEST_P(GnuGoAgainstGnuGo, PlayToTheEndWithEveryMoveAccepted) {
    const std::string gnugo = find_gnugo();
    if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed (Debian package gnugo)";
    const bool line_is_black = GetParam();
    const std::string record = dir_ + "/gmp.sgf";
    GtpChild engine({gnugo, "--mode", "gtp", "--level", "0"}, {}, dir_ + "/gtp.stderr");
    GtpChild through(
        bridge("exec:" + gnugo + " --mode gmp --quiet --level 0 -o " + record + " 2>/dev/null"),
        env(), stderr_path());
    for (GtpChild* side : {&engine, &through})
        for (const char* setup : {"boardsize 9", "clear_board", "komi 5.5"})
            ASSERT_TRUE(side->ask(setup).success) << setup;

    std::vector<std::string> game;
    bool black = true, ended = false;
    int passes = 0;
    for (int move = 0; move < 300 && !ended; ++move) {
        const char* colour = black ? "black" : "white";
        const bool line_moves = black == line_is_black;
        GtpChild& mover = line_moves ? through : engine;
        GtpChild& other = line_moves ? engine : through;
        const GtpResponse made = mover.ask(std::string("genmove ") + colour, 120000);
        ASSERT_TRUE(made.success) << "move " << move << ": " << made.text << "\n" << errors();
        if (made.text == "resign") {
            ended = true;
            break;
        }
        const GtpResponse taken = other.ask(std::string("play ") + colour + " " + made.text, 60000);
        ASSERT_TRUE(taken.success) << "move " << move << ": play " << colour << " " << made.text
                                   << " refused: " << taken.text << "\n"
                                   << errors();
        game.push_back(std::string(black ? "B " : "W ") +
                       (made.text == "PASS" ? "pass" : made.text));
        passes = made.text == "PASS" || made.text == "pass" ? passes + 1 : 0;
        ended = passes == 2;
        black = !black;
    }
    EXPECT_TRUE(ended) << "no end in 300 moves";
    RecordProperty("moves", static_cast<int>(game.size()));
    EXPECT_TRUE(through.ask("quit").success);
    ASSERT_TRUE(through.wait_exit(10000));
    EXPECT_EQ(through.status(), 0);
    // GNU Go writes its record as the game goes and once more as it ends.
    std::vector<std::string> recorded;
    for (int i = 0; i < 100 && recorded != game; ++i) {
        ::usleep(50000);
        recorded = record_moves(read_file(record), 9);
    }
    EXPECT_EQ(recorded, game) << read_file(record);
    engine.ask("quit");
}

INSTANTIATE_TEST_SUITE_P(Colours, GnuGoAgainstGnuGo, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "LineBlack" : "LineWhite");
                         });

}  // namespace
