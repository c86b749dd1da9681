// SPDX-License-Identifier: MIT
// Two copies of the library's game core play one game through the noisy
// line, each on a thread of its own with the real clock: shared by the
// noisy-line tests (which check every move arrived once, unaltered), the
// self-play test (a line with no noise passes every byte unchanged; it checks
// both sides keep the same record) and the benchmark of what a damaged packet
// costs (which times the game).
#ifndef GOCOMTEST_TESTS_NOISY_GAME_H
#define GOCOMTEST_TESTS_NOISY_GAME_H

#include <string>
#include <utility>
#include <vector>

#include "game_record.h"
#include "noisy_line.h"

using Moves = std::vector<std::pair<int, int>>;

// The game to play: each side's moves in order, Black first; (0,0) is a pass.
struct GamePlan {
    int board_size = 19;
    Moves black;
    Moves white;
};

// `per_side` legal moves per side on 19x19 that capture nothing: Black fills
// the odd columns from the bottom, White the even ones, so every string keeps
// the liberty above its top stone. Every 25th move of a side is a pass, never
// right after the other side's pass (two in a row end the game).
GamePlan long_game(int per_side);

struct GameSide {
    int colour = 1;
    Moves mine;
    Moves received;
    std::string error;   // empty, or where the game failed
    int late_moves = 0;  // moves that came after the game's last one
    int resends = 0;     // copies of a command sent again
    // The side's record of the game: its own moves as sent, the other's as
    // received (kept in memory, written to no file).
    dazido::GameRecord record;
};

struct GameResult {
    GameSide black;
    GameSide white;
    NoiseCounts to_white;  // black -> white
    NoiseCounts to_black;  // white -> black
    double seconds = 0;    // from the start until both sides made their last step
    // One line: what the line did each way.
    std::string noise() const;
};

// Plays `plan` through a noisy line with `noise` (by default none: every
// byte passes unchanged), with the library's own timing. Each side answers
// the line until both are done (the last acknowledgement can be lost like
// any other), then a little longer, so that a move delivered twice shows up
// as a late move.
GameResult play_game(const GamePlan& plan, const NoiseSettings& noise = NoiseSettings());

#endif
