// SPDX-License-Identifier: MIT
// The SGF reader: the main line of the first game in an SGF text, reduced to
// what decides the position (board size, set-up stones, moves, who plays
// next) with the place of each in the text. Pure: no file, no terminal.
//
// What it accepts: FF[1] to FF[4] syntax; property names in capitals (the
// lower-case letters of old long names are skipped); SZ[n] (square boards of
// 2 to 25, 19 when absent); B/W moves with empty values or "tt" (on boards up
// to 19) as passes; AB/AW/AE with compressed point lists ("aa:cc"); PL; KM;
// HA; RE; GM must be 1 when present. A KM or HA that is no number changes no
// stone: it is left out with a warning. Variations are skipped: the first
// branch at every fork is the main line. Text before the first "(;" and after
// the first game is ignored.
//
// The text is read as bytes in an encoding whose bytes below 0x80 are ASCII
// and never part of a longer character (UTF-8, EUC-JP, EUC-KR, ISO-8859-1).
// A record in another encoding (CA[Shift_JIS], CA[GBK]: a second byte may be
// '\' or ']') must be turned into UTF-8 first; declared_charset() says which
// it declares.
#ifndef RULES_SGF_READER_H
#define RULES_SGF_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "go_board.h"

namespace rules {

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

// A fault in the text, with its place and one line saying what is wrong.
struct Problem {
    Place place;
    std::string what;
};

struct Record {
    int size = 19;
    std::string komi;               // as written ("6.5"); empty when absent or no number
    int handicap = 0;               // 0 when absent or no number
    std::string result;             // RE[] as written ("W+2.5", "B+R"); empty when absent
    std::vector<Problem> warnings;  // what was left out, one line each
    std::vector<Event> events;      // empty when read with an EventSink
};

// Takes the events of the main line one by one, as they are read; false
// (with the problem set) stops the reading.
class EventSink {
  public:
    virtual ~EventSink() = default;
    // `record` holds the root's properties (size, komi, ...) by the first call.
    virtual bool take(const Record& record, const Event& event, Problem& problem) = 0;
};

// Reads `text`. True with `record` filled; false with `problem` set when the
// text is not an SGF game record of Go, is cut short, or names a point off
// the board.
bool read_sgf(std::string_view text, Record& record, Problem& problem);
// The same, handing every event to `sink` instead of keeping it: a long
// record is read in the memory of its text.
bool read_sgf(std::string_view text, Record& record, Problem& problem, EventSink& sink);

// The encoding the first game's root declares (CA[]), as written and
// trimmed; "" when it declares none. Found even when the record's text is
// not yet readable as ASCII.
std::string declared_charset(std::string_view text);

}  // namespace rules

#endif
