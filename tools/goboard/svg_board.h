// The position as an SVG picture: a wooden board with its lines, star
// points, x numbers above, letters below, y numbers on both sides, the
// stones, a red ring on the last move, and a caption (the move, the stones
// taken, whose turn). Pure.
#ifndef GOBOARD_SVG_BOARD_H
#define GOBOARD_SVG_BOARD_H

#include <string>

#include "position.h"

namespace goboard {

// Where things stand in the picture, in pixels (one SVG unit is one pixel).
struct SvgGeometry {
    explicit SvgGeometry(int size);
    int size;
    int spacing = 32;  // between two lines
    int margin = 40;   // from the picture's edge to the outer line
    int caption = 44;  // the caption's band below the board (two lines)
    int width() const { return 2 * margin + (size - 1) * spacing; }
    int board_height() const { return width(); }
    int height() const { return board_height() + caption; }
    int cx(int x) const { return margin + (x - 1) * spacing; }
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
