// SPDX-License-Identifier: MIT
// The position after the last move of a record: the stones, the last move,
// the move number, the stones each side has taken, and whose turn it is.
// Pure: replays the events of an SGF record under the rules of the shared
// rules library (go_board.h), whose names goboard uses as its own.
#ifndef GOBOARD_POSITION_H
#define GOBOARD_POSITION_H

#include <string>
#include <string_view>
#include <vector>

#include "coordinates.h"
#include "go_board.h"
#include "sgf_reader.h"

namespace goboard {

using rules::Board;
using rules::Colour;
using rules::colour_name;
using rules::Event;
using rules::Place;
using rules::Point;
using rules::point_name;
using rules::Problem;
using rules::read_sgf;
using rules::Record;

struct Position {
    explicit Position(int size = 19) : board(size) {}

    Board board;
    int moves = 0;                      // moves played, passes included
    Colour last_colour = Colour::none;  // none: no move yet
    Point last;                         // the last move (0,0: a pass)
    Colour to_play = Colour::black;
    std::string komi;               // "" when the record gives none
    int handicap = 0;               // 0 when the record gives none
    std::string result;             // RE[] as written ("W+2.5"); "" when the record gives none
    std::vector<Problem> warnings;  // what the record gave that was left out
    int passes = 0;                 // passes in a row at the end (2: both passed)
};

// Replays `record`. False, with `problem` naming the move's place, when a
// move is illegal (point taken, suicide, ko retaken at once).
bool replay(const Record& record, Position& position, Problem& problem);

// Reads and replays `text` at once, holding no more than the position: the
// way to read a long record. False with `problem` set as read_sgf() and
// replay() would.
bool read_position(std::string_view text, Position& position, Problem& problem);

}  // namespace goboard

#endif
