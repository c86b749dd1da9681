// The position after the last move of a record: the stones, the last move,
// the move number, the stones each side has taken, and whose turn it is.
// Pure: replays the events of an SGF record under the rules of board.h.
#ifndef GOBOARD_POSITION_H
#define GOBOARD_POSITION_H

#include <string>

#include "board.h"
#include "sgf.h"

namespace goboard {

struct Position {
    explicit Position(int size = 19) : board(size) {}

    Board board;
    int moves = 0;                      // moves played, passes included
    Colour last_colour = Colour::none;  // none: no move yet
    Point last;                         // the last move (0,0: a pass)
    Colour to_play = Colour::black;
    std::string komi;
    int handicap = 0;
    std::string result;  // the record's RE[], empty when it has none
    int passes = 0;      // passes in a row at the end (2: both passed)
};

// Replays `record`. False, with `problem` naming the move's place, when a
// move is illegal (point taken, suicide, ko retaken at once).
bool replay(const Record& record, Position& position, Problem& problem);

}  // namespace goboard

#endif
