// SPDX-License-Identifier: MIT
// The command handlers against a scripted line: a table of bad commands,
// each refused in clear words with the engine going on after it; then the
// game as the board program and the line share it (who plays which colour,
// what reaches the line, how genmove waits and ends).
#include "engine.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "cases.h"
#include "command_reader.h"

namespace {

using namespace dazido_gtp;

// A line that does as the test says and writes down every call.
class ScriptedLine : public Line {
  public:
    // Each open, start, send and close leaves one text entry here ("open 9 6.5", "start black",
    // "send E5", "close"), while receive, state and reason leave none; tests compare the list
    // before and after a command to show whether it reached the line.
    std::vector<std::string> calls;
    // These three flags decide what open, start and send return; a failed open or start leaves
    // state_now as it was, so the engine sees the line still short of that step.
    bool open_works = true;
    bool start_works = true;
    bool send_works = true;
    // Handed out front first; a test can refill it between commands, as for the second game after
    // clear_board.
    std::deque<Point> moves;  // the line's moves, handed out one per receive
    // With empty_polls 5000 and one move queued, receives 1 to 5000 return false and receive 5001
    // hands out the move; waited_ is then reset, so each later move waits as long again.
    int empty_polls = 0;      // receives that find nothing before each move
    // open sets this to open, a working start sets it to playing, and close returns it to no_port;
    // tests also set it directly (closed, resigned, passed) to end a game while genmove waits.
    LineState state_now = LineState::no_port;
    std::string reason_text;
    // Counts every receive, found or not, so a test can prove a command needed no read at all.
    int polls = 0;

    bool open(int size, const std::string& komi) override {
        calls.push_back("open " + std::to_string(size) + " " + komi);
        if (open_works) state_now = LineState::open;
        return open_works;
    }
    bool start(Colour ours) override {
        calls.push_back(std::string("start ") + colour_word(ours));
        if (start_works) state_now = LineState::playing;
        return start_works;
    }
    bool send(Point move) override {
        calls.push_back("send " + vertex_word(move));
        return send_works;
    }
    bool receive(Point& move) override {
        ++polls;
        // A receive on an empty queue also counts toward waited_, so moves added after such polls
        // may come out sooner than empty_polls says.
        if (moves.empty() || waited_ < empty_polls) {
            ++waited_;
            return false;
        }
        waited_ = 0;
        move = moves.front();
        moves.pop_front();
        return true;
    }
    LineState state() override { return state_now; }
    std::string reason() override { return reason_text; }
    void close() override {
        calls.push_back("close");
        state_now = LineState::no_port;
    }

  private:
    int waited_ = 0;
};

// Runs command lines through an engine as the program does; each response
// framed as it goes out.
class Bridge {
  public:
    // largest defaults to 22; the SizeOverGtpLimit case passes 25, which widens the accepted board
    // sizes and the wording of the refusal.
    explicit Bridge(ScriptedLine& line, int largest = 22) : engine_(line, settings(largest)) {}

    // A trailing line feed is fed so the last line counts as complete; text holding several lines
    // gives their responses joined in order, e.g. "boardsize 9\nplay black E5" gives "=\n\n=\n\n".
    std::string say(const std::string& text) {
        CommandReader reader;
        reader.feed(text.data(), text.size());
        reader.feed("\n", 1);
        std::string out;
        while (reader.has_command()) {
            const Command command = reader.take();
            // keep_waiting is read for each command, so a test may replace it between calls to say
            // and have the next genmove use the new one.
            const Reply reply = engine_.handle(command, keep_waiting);
            out += frame_response(command.id, reply.success, reply.text);
        }
        return out;
    }
    Engine& engine() { return engine_; }
    // Always true by default: genmove then waits until the scripted line yields a move or its
    // state changes.
    Engine::KeepWaiting keep_waiting = [] { return true; };

  private:
    static EngineSettings settings(int largest) {
        EngineSettings s;
        s.largest_size = largest;
        // Checked by the version command in ListAndKnowTheSameNames.
        s.version = "9.9.9";
        return s;
    }
    Engine engine_;
};

struct BadCase {
    std::string name;
    // Each is asserted only on its first character being '=', so its text may vary.
    std::vector<std::string> before;  // commands that set the scene, all answered '='
    std::string command;
    std::string response;
    int largest = 22;
};
// Lets gtest print a failing case by its name rather than its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// After black_played White is to play; with Point{3,3} scripted, white_answered's genmove white
// gets C3, leaving C3 and D4 taken and Black to play.
const std::vector<std::string> black_played = {"boardsize 9", "play black D4"};
const std::vector<std::string> white_answered = {"boardsize 9", "play black D4", "genmove white"};

const BadCase bad_cases[] = {
    {"Unknown", {}, "frobnicate", "? unknown command\n\n"},
    {"UnknownWithId", {}, "7 frobnicate", "?7 unknown command\n\n"},
    {"NamesAreCaseSensitive", {}, "NAME", "? unknown command\n\n"},
    {"IdAlone", {}, "12", "?12 syntax error: a command name must follow the id\n\n"},
    {"MissingArgument", {}, "boardsize", "? syntax error: usage: boardsize SIZE\n\n"},
    {"ExtraArgument", {}, "3 name please", "?3 syntax error: usage: name\n\n"},
    {"SizeNotANumber", {}, "boardsize nine", "? syntax error: boardsize takes a whole number\n\n"},
    {"SizeTooSmall", {}, "boardsize 1", "? unacceptable size (the line takes 2 to 22)\n\n"},
    {"SizeOverGmpLimit", {}, "boardsize 23", "? unacceptable size (the line takes 2 to 22)\n\n"},
    {"SizeOverGtpLimit",
     {},
     "boardsize 26",
     "? unacceptable size (the line takes 2 to 25)\n\n",
     25},
    {"KomiNotANumber",
     {},
     "komi six",
     "? syntax error: komi takes a number such as 6.5, 0 or -3\n\n"},
    {"ColourUnknown", {}, "play purple D4", "? syntax error: invalid color\n\n"},
    {"VertexWithI", {"boardsize 9"}, "play black I5", "? syntax error: invalid vertex\n\n"},
    {"VertexRowZero", {"boardsize 9"}, "play black D0", "? syntax error: invalid vertex\n\n"},
    {"VertexOffBoard",
     {"boardsize 9"},
     "play black D10",
     "? illegal move: D10 is off the board\n\n"},
    {"WhiteFirstByPlay", {}, "play white D4", "? out of turn: black moves first\n\n"},
    {"WhiteFirstByGenmove", {}, "genmove white", "? out of turn: black moves first\n\n"},
    {"BlackTwice", black_played, "play black E5", "? out of turn: white is to play\n\n"},
    {"PlayForTheLine", black_played, "play white E5",
     "? white is the line's colour: its moves come from genmove white\n\n"},
    {"GenmoveForTheBoardProgram", black_played, "genmove black",
     "? black is the board program's colour: the line plays white\n\n"},
    {"LineTwice", white_answered, "genmove white", "? out of turn: black is to play\n\n"},
    {"PointTaken", white_answered, "play black D4", "? illegal move: point already occupied\n\n"},
    {"TakenByTheLine", white_answered, "play black C3",
     "? illegal move: point already occupied\n\n"},
    {"Undo", black_played, "undo", "? cannot undo\n\n"},
    {"TimeSettingsShort",
     {},
     "time_settings 60 30",
     "? syntax error: usage: time_settings "
     "MAIN_TIME BYO_YOMI_TIME BYO_YOMI_STONES\n\n"},
    {"TimeLeftNotANumber",
     {},
     "time_left black soon 0",
     "? syntax error: time_left takes a colour and two whole numbers\n\n"},
    {"OverlongLine", {}, std::string(5000, 'x'), "? syntax error: line longer than 4096 bytes\n\n"},
};

class BadCommand : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommand, IsRefusedInClearWordsAndTheEngineGoesOn) {
    const BadCase& c = GetParam();
    ScriptedLine line;
    // One scripted move, so white_answered's genmove is answered at its first receive.
    line.moves = {Point{3, 3}};
    Bridge bridge(line, c.largest);
    for (const std::string& command : c.before)
        ASSERT_EQ(bridge.say(command).substr(0, 1), "=") << command;
    // Taken after the scene is set, so only calls made by the refused command count against it.
    const std::vector<std::string> calls_before = line.calls;
    EXPECT_EQ(bridge.say(c.command), c.response);
    EXPECT_EQ(line.calls, calls_before) << "a refused command reached the line";
    // A normal answer after the refusal shows the engine kept reading commands.
    EXPECT_EQ(bridge.say("name"), "= dazido-gtp\n\n");
    EXPECT_FALSE(bridge.engine().quit_asked());
}

INSTANTIATE_TEST_SUITE_P(Table, BadCommand, ::testing::ValuesIn(bad_cases), case_name<BadCase>);

TEST(Commands, ListAndKnowTheSameNames) {
    ScriptedLine line;
    Bridge bridge(line);
    std::string listed = "=";
    for (const std::string& name : Engine::command_names()) {
        // The first name follows "= " and each later one takes its own line: for names a and b the
        // text is "= a\nb".
        listed += (listed == "=" ? " " : "\n") + name;
        EXPECT_EQ(bridge.say("known_command " + name), "= true\n\n");
    }
    EXPECT_EQ(bridge.say("list_commands"), listed + "\n\n");
    EXPECT_EQ(bridge.say("known_command frobnicate"), "= false\n\n");
    for (const char* needed : {"protocol_version", "boardsize", "clear_board", "komi", "play",
                               "genmove", "quit", "undo", "time_settings", "time_left"})
        EXPECT_EQ(bridge.say(std::string("known_command ") + needed), "= true\n\n") << needed;
    EXPECT_EQ(bridge.say("1 protocol_version"), "=1 2\n\n");
    EXPECT_EQ(bridge.say("version"), "= 9.9.9\n\n");
}

// Nothing reaches the line until the first move shows the colours; open then gets the size and
// komi as set, 9 and 0.5 here.
TEST(Colours, ThePlayOfBlackMakesTheLineWhiteWithTheSizeAndKomiInForce) {
    ScriptedLine line;
    Bridge bridge(line);
    EXPECT_EQ(bridge.say("boardsize 9\nclear_board\nkomi 0.5\ntime_settings 600 30 5"),
              "=\n\n=\n\n=\n\n=\n\n");
    EXPECT_TRUE(line.calls.empty()) << "the line opens when the colours are known";
    // Colour and vertex in lower case are taken, and the vertex goes out as E5.
    EXPECT_EQ(bridge.say("play b e5"), "=\n\n");
    // start is given the board program's colour: black here, since the board program played black.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"open 9 0.5", "start black", "send E5"}));
}

TEST(Colours, TheGenmoveOfBlackMakesTheLineBlack) {
    ScriptedLine line;
    line.moves = {Point{5, 5}};
    Bridge bridge(line);
    // Point{5,5} is column 5 then row 5, E5; size 13 with no komi command opens with 6.5, and the
    // id 5 is echoed.
    EXPECT_EQ(bridge.say("boardsize 13\n5 genmove B"), "=\n\n=5 E5\n\n");
    EXPECT_EQ(line.calls, (std::vector<std::string>{"open 13 6.5", "start white"}));
    EXPECT_EQ(bridge.say("play white pass"), "=\n\n");
    EXPECT_EQ(line.calls.back(), "send pass");
}

TEST(Colours, ClearBoardClosesTheLineAndTheNextGameChoosesAgain) {
    ScriptedLine line;
    line.moves = {Point{1, 1}};
    Bridge bridge(line);
    EXPECT_EQ(bridge.say("boardsize 9\nplay black A9\ngenmove white"), "=\n\n=\n\n= A1\n\n");
    EXPECT_EQ(bridge.say("clear_board"), "=\n\n");
    EXPECT_EQ(line.calls.back(), "close");
    line.moves = {Point{9, 9}};
    EXPECT_EQ(bridge.say("genmove black"), "= J9\n\n");
    // The board size outlives clear_board: the second game opens at 9 again.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"open 9 6.5", "start black", "send A9", "close",
                                                    "open 9 6.5", "start white"}));
}

TEST(Moves, AnIllegalMoveNeverReachesTheLine) {
    // White takes A2 and B1: Black's A1 would have no liberty and take
    // nothing, and is refused by the board before anything is sent.
    ScriptedLine line;
    // Point{1,2} is A2 and Point{2,1} is B1, the two points beside A1.
    line.moves = {Point{1, 2}, Point{2, 1}};
    Bridge bridge(line);
    EXPECT_EQ(bridge.say("boardsize 5\nplay black E5\ngenmove white"), "=\n\n=\n\n= A2\n\n");
    EXPECT_EQ(bridge.say("play black E4\ngenmove white"), "=\n\n= B1\n\n");
    EXPECT_EQ(bridge.say("play black A1"), "? illegal move: suicide\n\n");
    // The last send is still E4, so the refused A1 never went out.
    EXPECT_EQ(line.calls.back(), "send E4");
    EXPECT_EQ(bridge.say("play black pass"), "=\n\n") << "Black may still move";
}

TEST(Moves, AMoveTheLineDidNotTakeIsNotOnTheBoard) {
    ScriptedLine line;
    Bridge bridge(line);
    // Set after the bridge is built, so only the coming play sees the failed send.
    line.send_works = false;
    line.reason_text = "sendxy: no acknowledgement in 30 s";
    EXPECT_EQ(bridge.say("boardsize 9\nplay black E5"),
              "=\n\n? sendxy: no acknowledgement in 30 s\n\n");
    const std::string board = bridge.say("showboard");
    EXPECT_EQ(board.find('X'), std::string::npos) << board;
    line.send_works = true;
    EXPECT_EQ(bridge.say("play black E5"), "=\n\n");
    EXPECT_NE(bridge.say("showboard").find("X"), std::string::npos);
}

TEST(Moves, ShowboardDrawsBothSidesAndNoEmptyLine) {
    ScriptedLine line;
    line.moves = {Point{3, 3}};
    Bridge bridge(line);
    bridge.say("boardsize 9\nplay black E5\ngenmove white");
    const std::string board = bridge.say("showboard");
    ASSERT_EQ(board.substr(0, 2), "=\n") << board;
    EXPECT_NE(board.find("5 . . . . X . . . . 5"), std::string::npos) << board;
    // The line's C3 stands in row 3 as (O), while Black's E5 in row 5 shows as a plain X.
    EXPECT_NE(board.find("3 . .(O). . . + . . 3"), std::string::npos) << board;
    // The only empty line must be the framing one at the very end, since an earlier one would cut
    // the response short.
    EXPECT_EQ(board.find("\n\n"), board.size() - 2) << "an empty line would end the response";
}

TEST(Start, ALineThatDoesNotOpenIsSaidInTheLibrarysWordsAndTriedAgain) {
    ScriptedLine line;
    line.open_works = false;
    line.reason_text = "port 1: tcp:127.0.0.1:9: Connection refused";
    Bridge bridge(line);
    EXPECT_EQ(bridge.say("play black D4"), "? port 1: tcp:127.0.0.1:9: Connection refused\n\n");
    line.open_works = true;
    EXPECT_EQ(bridge.say("play black D4"), "=\n\n");
    // The failed open is not followed by close, and the next play opens again, with the defaults
    // 19 and 6.5.
    EXPECT_EQ(line.calls,
              (std::vector<std::string>{"open 19 6.5", "open 19 6.5", "start black", "send D4"}));
}

TEST(Start, AGameThatDoesNotStartClosesItsLine) {
    ScriptedLine line;
    line.start_works = false;
    line.reason_text = "newgame: no answer from the peer in 60 s";
    Bridge bridge(line);
    EXPECT_EQ(bridge.say("genmove black"), "? newgame: no answer from the peer in 60 s\n\n");
    // A working open followed by a failed start is closed before the refusal goes out.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"open 19 6.5", "start white", "close"}));
}

TEST(Genmove, WaitsAsLongAsTheLineThinks) {
    ScriptedLine line;
    line.moves = {Point{4, 4}};
    line.empty_polls = 5000;  // 50 s of 10 ms polls
    Bridge bridge(line);
    int asked = 0;
    // Always true, but it counts: with 5000 empty receives keep_waiting is asked once after each,
    // then receive 5001 brings D4 (Point{4,4}).
    bridge.keep_waiting = [&] { return ++asked > 0; };
    EXPECT_EQ(bridge.say("genmove black"), "= D4\n\n");
    EXPECT_EQ(asked, 5000) << "the board program is looked for between polls";
}

TEST(Genmove, TakesAMoveThatCameBetweenCommandsFirst) {
    ScriptedLine line;
    line.moves = {Point{3, 3}};
    Bridge bridge(line);
    EXPECT_FALSE(bridge.engine().game_goes_on()) << "no game yet";
    ASSERT_EQ(bridge.say("boardsize 9\nplay black E5"), "=\n\n=\n\n");
    EXPECT_TRUE(bridge.engine().game_goes_on());
    // Pulls C3 off the line and keeps it in the engine until genmove asks.
    bridge.engine().read_line_between_commands();
    EXPECT_TRUE(line.moves.empty()) << "the line was read between commands";
    const int polls = line.polls;
    EXPECT_EQ(bridge.say("genmove white"), "= C3\n\n");
    EXPECT_EQ(line.polls, polls) << "the kept move needed no read";
    EXPECT_EQ(bridge.say("clear_board"), "=\n\n");
    EXPECT_FALSE(bridge.engine().game_goes_on());
}

TEST(Genmove, HandsOverAMoveThatCameBeforeTheLineClosed) {
    ScriptedLine line;
    line.moves = {Point{3, 3}};
    line.reason_text = "receivexy: the peer closed the line";
    Bridge bridge(line);
    ASSERT_EQ(bridge.say("play black D4"), "=\n\n");
    // The queued C3 was on the line before it closed, and genmove still hands it over; only the
    // next play gets the reason.
    line.state_now = LineState::closed;
    EXPECT_EQ(bridge.say("genmove white"), "= C3\n\n");
    EXPECT_EQ(bridge.say("play black E5"), "? receivexy: the peer closed the line\n\n");
}

TEST(Genmove, GivesUpWhenTheBoardProgramHasGone) {
    ScriptedLine line;
    line.moves = {Point{4, 4}};
    line.empty_polls = 1000000;
    Bridge bridge(line);
    int asked = 0;
    // False on the third call: the wait ends there and keep_waiting is not asked again.
    bridge.keep_waiting = [&] { return ++asked < 3; };
    bridge.say("genmove black");
    EXPECT_TRUE(bridge.engine().wait_given_up());
    EXPECT_EQ(asked, 3);
}

struct EndCase {
    std::string name;
    LineState state;
    std::string reason;
    std::string genmove;  // its response when the line ends the game while it waits
    std::string play;     // the response to a play after that
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Resigned and passed answer genmove with a move word; a closed line fails genmove with its
// reason, or with "the line has closed" when the reason is empty.
const EndCase end_cases[] = {
    {"Resigned", LineState::resigned, "the engine resigned", "= resign\n\n",
     "? the game is over: the line resigned\n\n"},
    {"BothPassed", LineState::passed, "", "= pass\n\n",
     "? the game is over: both sides passed\n\n"},
    {"LineClosed", LineState::closed, "receivexy: the peer closed the line",
     "? receivexy: the peer closed the line\n\n", "? receivexy: the peer closed the line\n\n"},
    {"LineClosedSilently", LineState::closed, "", "? the line has closed\n\n",
     "? the line has closed\n\n"},
};

class GameEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(GameEnd, GenmoveAnswersItAndPlayIsRefused) {
    const EndCase& c = GetParam();
    ScriptedLine line;
    Bridge bridge(line);
    ASSERT_EQ(bridge.say("play black D4"), "=\n\n");
    int polls = 0;
    // No moves are scripted, so genmove keeps polling; the state changes on the third keep_waiting
    // call, mid-wait.
    bridge.keep_waiting = [&] {
        if (++polls == 3) {
            line.state_now = c.state;
            line.reason_text = c.reason;
        }
        return true;
    };
    EXPECT_EQ(bridge.say("genmove white"), c.genmove);
    EXPECT_EQ(bridge.say("play black E5"), c.play);
    // Neither the ending genmove nor the refused play sent anything after D4.
    EXPECT_EQ(line.calls.back(), "send D4");
    // clear_board starts a fresh game, so the new play opens the line again and is accepted.
    EXPECT_EQ(bridge.say("clear_board\nplay black C3"), "=\n\n=\n\n") << "a new game starts";
}

INSTANTIATE_TEST_SUITE_P(Ends, GameEnd, ::testing::ValuesIn(end_cases), case_name<EndCase>);

TEST(Quit, ClosesTheLine) {
    ScriptedLine line;
    Bridge bridge(line);
    bridge.say("play black D4");
    // The id 9 is echoed in the success response, and the open line is closed as the engine marks
    // quit.
    EXPECT_EQ(bridge.say("9 quit"), "=9\n\n");
    EXPECT_TRUE(bridge.engine().quit_asked());
    EXPECT_EQ(line.calls.back(), "close");
}

}  // namespace
