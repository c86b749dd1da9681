// SPDX-License-Identifier: MIT
// Two copies of the protocol core play a whole game against each other, each
// on its own thread with the real clock, as two programs would, over a line
// with no noise (it passes every byte unchanged): the moves arrive in order,
// nothing arrives after the last one, and both keep the same record.
#include <gtest/gtest.h>

#include "noisy_game.h"

namespace {

TEST(SelfPlay, TwoSessionsPlayAGameOverASocketPair) {
    GamePlan plan;
    plan.board_size = 9;
    plan.black = {{3, 3}, {7, 7}, {3, 7}, {7, 3}, {5, 5}, {4, 2}, {0, 0}, {2, 8}, {8, 2}, {6, 2}};
    // White captures nothing and passes once, so the game covers passes too.
    plan.white = {{3, 4}, {7, 6}, {3, 6}, {7, 4}, {0, 0}, {5, 4}, {4, 8}, {8, 8}, {1, 1}, {9, 9}};

    GameResult result = play_game(plan);

    ASSERT_EQ(result.black.error, "");
    ASSERT_EQ(result.white.error, "");
    EXPECT_EQ(result.black.received, plan.white);
    EXPECT_EQ(result.white.received, plan.black);
    EXPECT_EQ(result.black.late_moves, 0);
    EXPECT_EQ(result.white.late_moves, 0);
    EXPECT_EQ(result.black.record.text(), result.white.record.text());
}

}  // namespace
