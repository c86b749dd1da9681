// The rules of play on one board: captures, no suicide, simple ko, and
// set-up stones that are placed without any rule. Pure.
#ifndef GOBOARD_BOARD_H
#define GOBOARD_BOARD_H

#include <vector>

#include "sgf.h"

namespace goboard {

class Board {
  public:
    enum class Refusal { none, occupied, suicide, ko };

    explicit Board(int size);

    int size() const { return size_; }
    Colour at(Point p) const { return cells_[index(p)]; }

    // Set-up (AB, AW, AE): puts `colour` (none: empties) on the point,
    // whatever stood there, capturing nothing. Ends any ko.
    void set(Point p, Colour colour);

    // Plays a move of `colour` at a point of the board (not a pass): removes
    // the opponent's groups left without liberty. Changes nothing and says
    // why when the point is taken, the move would be suicide, or it retakes
    // a ko at once.
    Refusal play(Colour colour, Point p);
    // A pass: ends any ko.
    void pass() { ko_ = -1; }

    // Stones the side has taken off the board.
    int taken_by(Colour colour) const {
        return colour == Colour::black ? taken_by_black_ : taken_by_white_;
    }

  private:
    int index(Point p) const { return (p.y - 1) * size_ + (p.x - 1); }
    int neighbours(int i, int out[4]) const;
    bool has_liberty(int i) const;
    int remove_group(int i);

    int size_;
    std::vector<Colour> cells_;
    int ko_ = -1;  // the point ko_colour_ may not take back at once, or -1
    Colour ko_colour_ = Colour::none;
    int taken_by_black_ = 0;
    int taken_by_white_ = 0;
};

const char* refusal_text(Board::Refusal refusal);

}  // namespace goboard

#endif
