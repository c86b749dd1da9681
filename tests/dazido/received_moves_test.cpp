// receivexy's part shared by both protocol cores (ReceivedMoves), on a fake
// clock: the read while nothing waits, the sleep once the line has gone, the
// end of a game told once. The cores' own tests (link_test, gtp_test) drive
// it through whole exchanges.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "game_core.h"

namespace {

using dazido::ReceivedMoves;
using test_support::FakeClock;

constexpr int poll_ms = 10;
const std::string game_over = "the game is over: both sides passed, so no move will come";

struct Fixture {
    FakeClock clock{5000};
    ReceivedMoves moves{clock, poll_ms};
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
                for (const auto& move : arriving) moves.add(move.first, move.second);
                arriving.clear();
            },
            [this](const std::string& text) { told.push_back(text); });
    }
};

TEST(ReceivedMoves, HandsOutWaitingMovesInOrderWithoutReading) {
    Fixture f;
    f.moves.add(3, 4);
    f.moves.add(0, 0);
    int x, y;
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 4));
    ASSERT_TRUE(f.take(x, y, true));  // a move that came before the line went is still handed out
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    EXPECT_TRUE(f.pumped.empty());
    EXPECT_TRUE(f.moves.empty());
    EXPECT_EQ(f.clock.now_ms(), 5000);
}

TEST(ReceivedMoves, ReadsOnceForPollMsAndTakesAMoveThatCame) {
    Fixture f;
    int x, y;
    EXPECT_FALSE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));  // untouched without a move
    f.arriving = {{5, 6}, {7, 8}};
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 6));
    EXPECT_EQ(f.pumped, (std::vector<int>{poll_ms, poll_ms}));
    EXPECT_FALSE(f.moves.empty());  // the second move waits for the next call
}

// Once the line has gone nothing is read: the call sleeps out poll_ms, so
// that a caller polling in a loop does not spin.
TEST(ReceivedMoves, OnlySleepsOnceTheLineHasGone) {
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
TEST(ReceivedMoves, TellsOnceThatOurPassEndedTheGame) {
    Fixture f;
    int x, y;
    EXPECT_FALSE(f.take(x, y));
    EXPECT_TRUE(f.told.empty());  // no end yet
    f.moves.add(2, 2);
    f.moves.set_ended_by_our_pass(true);
    ASSERT_TRUE(f.take(x, y));
    EXPECT_TRUE(f.told.empty());
    EXPECT_FALSE(f.take(x, y));
    EXPECT_FALSE(f.take(x, y));
    EXPECT_FALSE(f.take(x, y, true));
    EXPECT_EQ(f.told, std::vector<std::string>{game_over});
    // Told before the read: the read still happens while the line is there.
    EXPECT_EQ(f.pumped.size(), 3u);

    Fixture gone;
    gone.moves.set_ended_by_our_pass(true);
    EXPECT_FALSE(gone.take(x, y, true));
    EXPECT_EQ(gone.told, std::vector<std::string>{game_over});

    Fixture not_ended;
    not_ended.moves.set_ended_by_our_pass(true);
    not_ended.moves.set_ended_by_our_pass(false);  // a later move of ours that was no pass
    EXPECT_FALSE(not_ended.take(x, y));
    EXPECT_TRUE(not_ended.told.empty());
}

TEST(ReceivedMoves, NeedsNoListener) {
    FakeClock clock;
    ReceivedMoves moves(clock, poll_ms);
    moves.set_ended_by_our_pass(true);
    int x = -1, y = -1;
    EXPECT_FALSE(moves.take(
        &x, &y, false, [](int) {}, nullptr));
}

}  // namespace
