// SPDX-License-Identifier: MIT
// The board's rules (the one board dazido and goboard share): captures,
// suicide, simple ko, set-up stones and the points off the board, on small
// positions played move by move.
#include <gtest/gtest.h>

#include <vector>

#include "go_board.h"

namespace {

using rules::Board;
using rules::Colour;
using rules::MoveCheck;

struct Move {
    Colour colour;
    int x, y;
};

constexpr Colour B = Colour::black;
constexpr Colour W = Colour::white;

Board position(int size, const std::vector<Move>& moves) {
    Board board(size);
    for (const auto& m : moves) EXPECT_EQ(board.play(m.colour, m.x, m.y), MoveCheck::legal);
    return board;
}

TEST(Board, RefusesOffBoardAndOccupiedPoints) {
    Board board = position(9, {{B, 5, 5}});
    struct Case {
        int x, y;
        MoveCheck expected;
    } cases[] = {
        {0, 0, MoveCheck::legal},  // a pass
        {1, 1, MoveCheck::legal},       {9, 9, MoveCheck::legal},
        {0, 5, MoveCheck::off_board},   {5, 0, MoveCheck::off_board},
        {10, 5, MoveCheck::off_board},  {5, 10, MoveCheck::off_board},
        {-1, -1, MoveCheck::off_board}, {5, 5, MoveCheck::occupied},
    };
    for (const auto& c : cases)
        EXPECT_EQ(board.check(W, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(Board, CapturesSingleStonesAndGroups) {
    // White stone at the edge, surrounded on three sides; the fourth captures.
    Board board = position(9, {{W, 1, 5}, {B, 1, 4}, {B, 1, 6}});
    EXPECT_EQ(board.play(B, 2, 5), MoveCheck::legal);
    EXPECT_EQ(board.at(1, 5), Colour::empty);
    EXPECT_EQ(board.captured(W), 1);

    // A two-stone group in the corner.
    Board corner = position(9, {{W, 1, 1}, {W, 2, 1}, {B, 1, 2}, {B, 2, 2}});
    EXPECT_EQ(corner.play(B, 3, 1), MoveCheck::legal);
    EXPECT_EQ(corner.at(1, 1), Colour::empty);
    EXPECT_EQ(corner.at(2, 1), Colour::empty);
    EXPECT_EQ(corner.captured(W), 2);
}

TEST(Board, SuicideIsIllegalUnlessItCaptures) {
    Board board = position(9, {{B, 1, 2}, {B, 2, 1}});
    EXPECT_EQ(board.check(W, 1, 1), MoveCheck::suicide);
    // Filling the last liberty of one's own group is suicide too.
    Board group = position(9, {{W, 1, 1}, {B, 1, 3}, {B, 2, 2}, {B, 3, 1}});
    EXPECT_EQ(group.check(W, 2, 1), MoveCheck::legal);  // the group keeps 1,2
    group.play(W, 2, 1);
    EXPECT_EQ(group.check(W, 1, 2), MoveCheck::suicide);
    // A move with no liberties that captures is legal.
    Board capture = position(9, {{W, 2, 1}, {B, 3, 1}, {B, 2, 2}, {W, 1, 2}});
    EXPECT_EQ(capture.check(B, 1, 1), MoveCheck::legal);
}

TEST(Board, SimpleKoForbidsTheImmediateRetake) {
    // A ko shape in the middle of a 9x9 board:
    //   . B W .
    //   B W . W      Black plays 3,4 (the dot) and takes the W stone at 2,4.
    //   . B W .
    Board board =
        position(9, {{B, 2, 5}, {W, 3, 5}, {B, 1, 4}, {W, 2, 4}, {B, 2, 3}, {W, 3, 3}, {W, 4, 4}});
    EXPECT_EQ(board.play(B, 3, 4), MoveCheck::legal);
    EXPECT_EQ(board.at(2, 4), Colour::empty);
    EXPECT_EQ(board.check(W, 2, 4), MoveCheck::ko);
    // After a move elsewhere by each side, the retake is allowed again.
    board.play(W, 8, 8);
    board.play(B, 8, 1);
    EXPECT_EQ(board.check(W, 2, 4), MoveCheck::legal);
    EXPECT_EQ(board.play(W, 2, 4), MoveCheck::legal);
    EXPECT_EQ(board.at(3, 4), Colour::empty);
}

TEST(Board, TakingTwoStonesIsNoKo) {
    //   W W .       White fills 2,1 and takes the two black stones; Black may
    //   B B W       play back into 1,2 at once, since a two-stone capture
    //   W . .       sets up no ko.
    Board board = position(9, {{B, 1, 2}, {B, 2, 2}, {W, 1, 3}, {W, 2, 3}, {W, 3, 2}, {W, 1, 1}});
    // Black's 1,2 and 2,2 have one liberty left at 2,1.
    EXPECT_EQ(board.play(W, 2, 1), MoveCheck::legal);
    EXPECT_EQ(board.captured(B), 2);
    EXPECT_EQ(board.check(B, 1, 2), MoveCheck::legal);
}

TEST(Board, ASnapbackIsNoKo) {
    //   B W W .     Black's 2,1 takes the white stone at 1,1 but joins 3,1;
    //   W B B W     White takes both back at once by playing 1,1 again: a
    //               snapback, legal because the capturing stone was not alone.
    Board board = position(9, {{W, 1, 1}, {B, 1, 2}, {B, 3, 1}, {W, 2, 2}, {W, 3, 2}, {W, 4, 1}});
    EXPECT_EQ(board.play(B, 2, 1), MoveCheck::legal);
    EXPECT_EQ(board.at(1, 1), Colour::empty);
    EXPECT_EQ(board.captured(W), 1);
    EXPECT_EQ(board.play(W, 1, 1), MoveCheck::legal);
    EXPECT_EQ(board.at(2, 1), Colour::empty);
    EXPECT_EQ(board.at(3, 1), Colour::empty);
    EXPECT_EQ(board.captured(B), 2);
    EXPECT_EQ(board.taken_by(W), 2);
}

TEST(Board, AForcedMoveFollowsThePeerEvenWhenIllegal) {
    // A suicide is placed and its own group taken off, counted for the
    // opponent; a move onto a stone changes nothing.
    Board board = position(9, {{B, 1, 2}, {B, 2, 1}});
    board.force(W, 1, 1);
    EXPECT_EQ(board.at(1, 1), Colour::empty);
    EXPECT_EQ(board.captured(W), 1);
    board.force(W, 1, 2);
    EXPECT_EQ(board.at(1, 2), Colour::black);
    // A forced retake of a ko is played, and a pass ends any ko.
    Board ko =
        position(9, {{B, 2, 5}, {W, 3, 5}, {B, 1, 4}, {W, 2, 4}, {B, 2, 3}, {W, 3, 3}, {W, 4, 4}});
    ko.play(B, 3, 4);
    ko.force(W, 2, 4);
    EXPECT_EQ(ko.at(3, 4), Colour::empty);
    EXPECT_EQ(ko.check(B, 3, 4), MoveCheck::ko);
    EXPECT_EQ(ko.play(B, 0, 0), MoveCheck::legal);  // a pass
    EXPECT_EQ(ko.check(B, 3, 4), MoveCheck::legal);
}

TEST(Board, SetupStonesFollowNoRule) {
    // Set-up replaces what stands on its point, captures nothing, may leave
    // a stone without liberty, and ends a ko; empty clears a point.
    Board board = position(9, {{B, 2, 9}, {B, 1, 8}});
    board.set({1, 9}, W);
    EXPECT_EQ(board.at(1, 9), Colour::white);  // no liberty, still there
    board.set({1, 8}, Colour::empty);
    EXPECT_EQ(board.at(1, 8), Colour::empty);
    board.set({2, 9}, W);
    EXPECT_EQ(board.at(2, 9), Colour::white);
    EXPECT_EQ(board.captured(W) + board.captured(B), 0);
    board.set({10, 1}, B);  // off the board: nothing
    EXPECT_EQ(board.at(10, 1), Colour::empty);

    Board ko =
        position(9, {{B, 2, 5}, {W, 3, 5}, {B, 1, 4}, {W, 2, 4}, {B, 2, 3}, {W, 3, 3}, {W, 4, 4}});
    ko.play(B, 3, 4);
    ASSERT_EQ(ko.check(W, 2, 4), MoveCheck::ko);
    ko.set({9, 9}, B);
    EXPECT_EQ(ko.check(W, 2, 4), MoveCheck::legal);
}

}  // namespace
