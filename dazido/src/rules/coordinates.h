// SPDX-License-Identifier: MIT
// A point's three names: the GTP vertex ("D4": column letter without I,
// row number from the bottom), the SGF letters ("dp": column and row from
// the top-left corner, a to z then A to Z) and the GMP point number
// ((y - 1) * size + x, 0 for a pass). Pure.
#ifndef RULES_COORDINATES_H
#define RULES_COORDINATES_H

#include <optional>
#include <string>
#include <string_view>

#include "go_board.h"

namespace rules {

// The column letters of boards up to 25 lines: I is left out, so that it is
// never taken for J or 1.
inline constexpr char column_letters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
constexpr int max_lettered_size = 25;

// The letter of column x (1..25); '?' for another x.
char column_letter(int x);

// "D4" for a point of a board of `size` lines, "pass" for 0,0; "" for a
// point off the board or a size beyond the letters.
std::string gtp_vertex(Point p, int size);
// The point a GTP vertex names ("D4", "d4", "pass" in any case); nothing
// when it is no vertex of a board of `size` lines.
std::optional<Point> parse_gtp_vertex(std::string_view text, int size);
// "D4" (or "pass"), whatever the board: for messages.
std::string point_name(Point p);

// The SGF letters of a point ("dp"); "" for a pass. Boards up to 52 lines.
std::string sgf_point(Point p, int size);
// The point two SGF letters name on a board of `size` lines; nothing when
// the text is not two letters or names a point off the board.
std::optional<Point> parse_sgf_point(std::string_view letters, int size);
// The number an SGF letter stands for (a = 0 ... z = 25, A = 26 ... Z = 51),
// or -1.
int sgf_coordinate(char letter);

// The GMP point number of a point: 0 for a pass.
int gmp_point(Point p, int size);
// The point a GMP point number names (0: a pass); nothing when it is off a
// board of `size` lines.
std::optional<Point> parse_gmp_point(int number, int size);

}  // namespace rules

#endif
