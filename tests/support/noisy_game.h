// Two copies of the library's game core play one game through a noisy line,
// each on a thread of its own with the real clock: shared by the noisy-line
// tests (which check every move arrived once, unaltered) and the benchmark of
// what a damaged packet costs (which times the game).
#ifndef GOCOMTEST_TESTS_NOISY_GAME_H
#define GOCOMTEST_TESTS_NOISY_GAME_H

#include <string>
#include <utility>
#include <vector>

#include "noisy_line.h"

using Moves = std::vector<std::pair<int, int>>;

// `per_side` legal moves per side on 19x19 that capture nothing: Black fills
// the odd columns from the bottom, White the even ones, so every string keeps
// the liberty above its top stone. Every 25th move of a side is a pass, never
// right after the other side's pass (two in a row end the game).
void game_moves(int per_side, Moves* black, Moves* white);

struct GameSide {
    int colour = 1;
    Moves mine;
    Moves received;
    std::string error;   // empty, or where the game failed
    int late_moves = 0;  // moves that came after the game's last one
    int resends = 0;     // copies of a command sent again
};

struct NoisyGameResult {
    GameSide black;
    GameSide white;
    NoiseCounts to_white;  // black -> white
    NoiseCounts to_black;  // white -> black
    double seconds = 0;    // from the start until both sides made their last step
    // One line: what the line did each way.
    std::string noise() const;
};

// Plays `moves_per_side` moves per side (Black first) on 19x19 through a
// noisy line with `noise`. Each side answers the line until both are done
// (the last acknowledgement can be lost like any other), then a little
// longer, so that a move delivered twice shows up as a late move.
NoisyGameResult play_noisy_game(const NoiseSettings& noise, int moves_per_side);

#endif
