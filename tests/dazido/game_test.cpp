// The game state shared by both protocol cores (GameState), on a fake clock:
// moves played, warned of and counted as passes; receivexy's read while
// nothing waits, its sleep once the line has gone, the end of a game told
// once. The cores' own tests (link_test, gtp_test) drive it through whole
// exchanges.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "game_state.h"

namespace {

using dazido::GameState;
using dazido::Stone;
using test_support::FakeClock;

constexpr int poll_ms = 10;
const std::string game_over = "the game is over: both sides passed, so no move will come";

struct Fixture {
    FakeClock clock{5000};
    GameState moves{clock, poll_ms, 9, nullptr};
    std::vector<std::string> warnings;

    // We play Black; White's moves arrive.
    void arrives(int x, int y) { moves.theirs(Stone::white, x, y, "peer", warnings); }
    std::vector<int> pumped;                    // the wait of each read
    std::vector<std::pair<int, int>> arriving;  // what the next read brings
    std::vector<std::string> told;

    // One receivexy; the pointers start at -1 so that a write shows.
    bool take(int& x, int& y, bool line_gone = false) {
        x = y = -1;
        return moves.take(
            &x, &y, line_gone,
            [this](int wait_ms) {
                pumped.push_back(wait_ms);
                for (const auto& move : arriving) arrives(move.first, move.second);
                arriving.clear();
            },
            [this](const std::string& text) { told.push_back(text); });
    }
};

TEST(GameState, HandsOutWaitingMovesInOrderWithoutReading) {
    Fixture f;
    f.arrives(3, 4);
    f.arrives(0, 0);
    int x, y;
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 4));
    ASSERT_TRUE(f.take(x, y, true));  // a move that came before the line went is still handed out
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    EXPECT_TRUE(f.pumped.empty());
    EXPECT_TRUE(f.moves.no_move_waiting());
    EXPECT_EQ(f.clock.now_ms(), 5000);
}

TEST(GameState, ReadsOnceForPollMsAndTakesAMoveThatCame) {
    Fixture f;
    int x, y;
    EXPECT_FALSE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));  // untouched without a move
    f.arriving = {{5, 6}, {7, 8}};
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 6));
    EXPECT_EQ(f.pumped, (std::vector<int>{poll_ms, poll_ms}));
    EXPECT_FALSE(f.moves.no_move_waiting());  // the second move waits for the next call
}

// Once the line has gone nothing is read: the call sleeps out poll_ms, so
// that a caller polling in a loop does not spin.
TEST(GameState, OnlySleepsOnceTheLineHasGone) {
    Fixture f;
    int x, y;
    for (int call = 1; call <= 3; ++call) {
        EXPECT_FALSE(f.take(x, y, true));
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
        EXPECT_EQ(f.clock.now_ms(), 5000 + call * poll_ms);
    }
    EXPECT_TRUE(f.pumped.empty());
}

// After our pass ended the game, the first call that finds no move waiting
// says so, once; moves that still wait are handed out first.
TEST(GameState, TellsOnceThatOurPassEndedTheGame) {
    Fixture f;
    int x, y;
    EXPECT_FALSE(f.take(x, y));
    EXPECT_TRUE(f.told.empty());  // no end yet
    f.arrives(0, 0);
    f.moves.ours(Stone::black, 0, 0);  // two passes: the game is over
    ASSERT_TRUE(f.take(x, y));         // the peer's pass is still handed out
    EXPECT_TRUE(f.told.empty());
    EXPECT_FALSE(f.take(x, y));
    EXPECT_FALSE(f.take(x, y));
    EXPECT_FALSE(f.take(x, y, true));
    EXPECT_EQ(f.told, std::vector<std::string>{game_over});
    // Told before the read: the read still happens while the line is there.
    EXPECT_EQ(f.pumped.size(), 3u);

    Fixture gone;
    gone.arrives(0, 0);
    ASSERT_TRUE(gone.take(x, y));
    gone.moves.ours(Stone::black, 0, 0);
    EXPECT_FALSE(gone.take(x, y, true));
    EXPECT_EQ(gone.told, std::vector<std::string>{game_over});

    Fixture not_ended;  // our pass after a move of the peer's ends nothing
    not_ended.arrives(5, 5);
    ASSERT_TRUE(not_ended.take(x, y));
    not_ended.moves.ours(Stone::black, 0, 0);
    EXPECT_FALSE(not_ended.moves.both_passed());
    EXPECT_FALSE(not_ended.take(x, y));
    EXPECT_TRUE(not_ended.told.empty());
}

TEST(GameState, NeedsNoListener) {
    FakeClock clock;
    GameState moves(clock, poll_ms, 9, nullptr);
    std::vector<std::string> warnings;
    moves.theirs(Stone::white, 0, 0, "peer", warnings);
    moves.ours(Stone::black, 0, 0);
    int x = -1, y = -1;
    ASSERT_TRUE(moves.take(
        &x, &y, false, [](int) {}, nullptr));
    EXPECT_FALSE(moves.take(
        &x, &y, false, [](int) {}, nullptr));
}

// Each move is played on the board, whoever made it; one the board refuses
// still arrives, with a warning; passes in a row are counted across both
// sides, and a move between them starts the count again.
TEST(GameState, PlaysBothSidesMovesAndCountsPassesInARow) {
    Fixture f;
    f.moves.ours(Stone::black, 3, 3);
    f.arrives(3, 3);  // onto our stone
    EXPECT_EQ(f.warnings,
              std::vector<std::string>{"receivexy: the peer's move 3,3 looks illegal (point "
                                       "already occupied); passed on as received"});
    int x, y;
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 3));
    EXPECT_EQ(f.moves.board().at(3, 3), Stone::black);  // an occupied point stays as it was
    f.arrives(5, 5);
    EXPECT_EQ(f.moves.board().at(5, 5), Stone::white);
    f.arrives(0, 0);
    f.moves.ours(Stone::black, 4, 4);
    f.arrives(0, 0);
    EXPECT_FALSE(f.moves.both_passed());
    f.moves.ours(Stone::black, 0, 0);
    EXPECT_TRUE(f.moves.both_passed());
}

}  // namespace
