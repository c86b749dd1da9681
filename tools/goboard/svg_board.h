// SPDX-License-Identifier: MIT
// The position as an SVG picture: a wooden board with its lines, star
// points, x numbers above, letters below, y numbers on both sides, the
// stones, a red ring on the last move, and a caption (board size, komi and
// handicap; the move; the stones taken; whose turn or how the game ended).
// Pure.
#ifndef GOBOARD_SVG_BOARD_H
#define GOBOARD_SVG_BOARD_H

#include <cstddef>
#include <string>

#include "position.h"

namespace goboard {

// Where things stand in the picture, in pixels (one SVG unit is one pixel).
// A caption longer than a small board is wide widens the picture, with the
// board in its middle.
struct SvgGeometry {
    explicit SvgGeometry(int size, std::size_t longest_caption_line = 0);
    int size;
    int spacing = 32;       // between two lines
    int margin = 40;        // from the board's edge to the outer line
    int caption_line = 18;  // one line of the caption
    int caption_lines = 4;  // below the board
    int left = 0;           // from the picture's edge to the board's
    int board_width() const { return 2 * margin + (size - 1) * spacing; }
    int width() const { return board_width() + 2 * left; }
    int board_height() const { return board_width(); }
    int height() const { return board_height() + caption_lines * caption_line + 8; }
    int cx(int x) const { return left + margin + (x - 1) * spacing; }
    int cy(int y) const { return margin + (size - y) * spacing; }
    int stone_radius() const { return spacing * 15 / 32; }
};

// Board colour, and the fill of each stone.
constexpr const char* svg_board_colour = "#dcb35c";
constexpr const char* svg_black_colour = "#111111";
constexpr const char* svg_white_colour = "#f8f8f8";
constexpr const char* svg_mark_colour = "#d01010";

std::string draw_svg(const Position& position, const std::string& title);

}  // namespace goboard

#endif
