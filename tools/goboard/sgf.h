// The SGF reader: the main line of the first game in an SGF text, reduced to
// what decides the position (board size, set-up stones, moves, who plays
// next) with the place of each in the text. Pure: no file, no terminal.
//
// What it accepts: FF[1] to FF[4] syntax; property names in capitals (the
// lower-case letters of old long names are skipped); SZ[n] (square boards of
// 2 to 25, 19 when absent); B/W moves with empty values or "tt" (on boards up
// to 19) as passes; AB/AW/AE with compressed point lists ("aa:cc"); PL; KM;
// HA; RE; GM must be 1 when present. Variations are skipped: the first branch at
// every fork is the main line. Text before the first "(;" and after the first
// game is ignored.
#ifndef GOBOARD_SGF_H
#define GOBOARD_SGF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace goboard {

enum class Colour : std::uint8_t { none = 0, black = 1, white = 2 };

Colour other(Colour colour);
const char* colour_name(Colour colour);  // "Black", "White", "nobody"

// A point as the program counts it: x is the column from the left, y the row
// from the bottom, both 1..size. 0,0 is a pass.
struct Point {
    int x = 0;
    int y = 0;
    bool pass() const { return x == 0 && y == 0; }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// Where something stands in the text: the byte offset from the start of the
// file and the node's number on the main line (the root node is 0, so in a
// record of plain moves node n holds move n).
struct Place {
    std::size_t byte = 0;
    int node = -1;  // -1: not inside a node
};

// One step of the main line, in the order of the text.
struct Event {
    enum class Kind : std::uint8_t { setup, move, to_play };
    Kind kind = Kind::move;
    Colour colour = Colour::none;  // setup with none: AE (the point is emptied)
    Point point;                   // move: 0,0 is a pass; to_play: unused
    Place place;
};

struct Record {
    int size = 19;
    std::string komi;  // as written; empty when absent
    int handicap = 0;
    std::string result;  // RE[] as written ("W+2.5", "B+R"); empty when absent
    std::vector<Event> events;
};

// A fault in the text, with its place and one line saying what is wrong.
struct Problem {
    Place place;
    std::string what;
};

// Reads `text`. True with `record` filled; false with `problem` set when the
// text is not an SGF game record of Go, is cut short, or names a point off
// the board.
bool read_sgf(std::string_view text, Record& record, Problem& problem);

// "D4"-style name of a point: column letter (A..Z without I) and row number.
std::string point_name(Point point);

}  // namespace goboard

#endif
