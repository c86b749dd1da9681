// SPDX-License-Identifier: MIT
// The words of GTP that name colours, points and numbers, and the framing
// of a response. Pure.
#ifndef DAZIDO_GTP_WORDS_H
#define DAZIDO_GTP_WORDS_H

#include <string>

#include "go_board.h"  // the rules library's Colour and Point

namespace dazido_gtp {

using rules::Colour;
using rules::Point;

// "black", "b", "white", "w", in any case. False for anything else.
bool parse_colour(const std::string& word, Colour& colour);
// "black" or "white".
const char* colour_word(Colour colour);

enum class VertexProblem { none, not_a_vertex, off_board };
// "pass", or a column letter (A..Z without I, any case) and a row number
// from the bottom: "D4" is 4,4, "pass" 0,0.
VertexProblem parse_vertex(const std::string& word, int size, Point& point);
// "D4", or "pass" for 0,0.
std::string vertex_word(Point point);

// A whole number of digits only, in [low, high].
bool parse_whole_number(const std::string& word, long low, long high, long& number);
// A komi as the library takes it: [-]digits[.digits], at most three digits
// before the point, twelve characters in all ("6.5", "0", "-3", "7.50").
bool valid_komi(const std::string& word);

// One GTP response: "=id text" or "?id text", then the empty line that
// ends it. A text of several lines keeps them; an empty line inside would
// end the response early, so none is left in.
std::string frame_response(const std::string& id, bool success, const std::string& text);

}  // namespace dazido_gtp

#endif
