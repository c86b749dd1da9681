// SPDX-License-Identifier: MIT
// The position as text for a terminal: a title line, the last move, the
// board with x numbers above and letters below, y numbers on both sides,
// and a line with the stones each side has taken and whose turn it is (or
// how the game ended). Pure: the caller chooses the style (terminal.h finds
// what the terminal can show).
//
// Plain (no colour, ASCII), 9x9, White's last move at 3,3:
//   game.sgf  9x9, komi 6.5
//   move 12: White 3,3 (C3)
//     1 2 3 4 5 6 7 8 9
//   9 . . . . . . . . . 9
//   ...
//   3 . X(O)X . . + . . 3
//   ...
//     A B C D E F G H J
//   taken: Black 1, White 0    Black to play
// X is Black, O White, . an empty point, + a star point; the last move
// stands in parentheses. Every point is two columns wide (a character and a
// gap), so a board is about as wide as it is tall; from 10 lines on, the x
// numbers take two lines, the tens above the units.
//
// In colour, the same places: stones as filled round glyphs on a board whose
// colour gives both stones a contrast of 4.5:1 or more (the palette table
// below, per colour depth), the last move between brackets of a colour of
// its own. Every glyph is one column wide in every terminal, East Asian ones
// included (no box drawing: those are twice as wide there).
#ifndef GOBOARD_TEXT_BOARD_H
#define GOBOARD_TEXT_BOARD_H

#include <cstdint>
#include <string>

#include "position.h"

namespace goboard {

enum class ColourDepth : std::uint8_t {
    none,    // plain ASCII
    basic,   // the 16 colours of SGR 30-37 and 90-97 (TERM=xterm)
    c256,    // the 256-colour palette (TERM=*-256color)
    direct,  // 24-bit colour (COLORTERM=truecolor or 24bit)
};

struct TextStyle {
    ColourDepth colours = ColourDepth::none;
    bool unicode = false;  // round stones (UTF-8); else X and O on the coloured board
    int max_lines = 0;     // the picture fits in this many lines (0: no limit)
};

// A colour as the terminal shows it, and the SGR parameters that select it.
struct Rgb {
    std::uint8_t r, g, b;
};
struct Ink {
    const char* sgr;  // "48;5;131"
    Rgb shown;        // for the basic colours: what xterm shows by default
};

// The colours of one depth: the board (a background), the grid marks, the
// stones and the last move's brackets (foregrounds).
struct Palette {
    ColourDepth depth;
    Ink board, grid, black, white, mark;
};

// The palette of a depth other than none.
const Palette& palette_for(ColourDepth depth);

// Whether x,y is a star point on a board of `size` lines.
bool star_point(int size, Point p);

// Whose turn it is, or how the game ended: "Black to play", "White won by
// 2.5" (from RE), "both passed: the game is over".
std::string game_state(const Position& position);

// The whole picture, every line ended by '\n'. With max_lines set, a picture
// that would be taller leaves out, in turn, the title, the letters below,
// the taken line (its words join the move line, after whose turn it is) and
// then board rows far from the last move: the move line always stays.
std::string draw_text(const Position& position, const std::string& title, const TextStyle& style);

}  // namespace goboard

#endif
