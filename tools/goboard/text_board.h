// The position as text for a terminal: a title line, the last move, the
// board with x numbers above and letters below, y numbers on both sides,
// and a line with the stones each side has taken and whose turn it is.
// Pure: the caller chooses the style (terminal.h finds what the terminal
// can show).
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
// stands in parentheses. With Unicode: grid lines, ● Black, ○ White, and
// ◉ or ◎ for the last move. Boards of 10 lines and more get columns three
// characters wide, so that every x number stands over its column.
#ifndef GOBOARD_TEXT_BOARD_H
#define GOBOARD_TEXT_BOARD_H

#include <string>

#include "position.h"

namespace goboard {

struct TextStyle {
    bool colour = false;     // ANSI colours: a wooden board, black and white stones
    bool colour256 = false;  // with colour: the 256-colour palette (else the 8 basic ones)
    bool unicode = false;    // grid lines and round stones (UTF-8)
};

// Whether x,y is a star point on a board of `size` lines.
bool star_point(int size, Point p);

// The whole picture, every line ended by '\n'.
std::string draw_text(const Position& position, const std::string& title, const TextStyle& style);

}  // namespace goboard

#endif
