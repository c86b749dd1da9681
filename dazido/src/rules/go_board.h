// SPDX-License-Identifier: MIT
// The rules of play on one board: stones, captures, and the three rules that
// make a move illegal (occupied point, suicide, simple ko), with set-up
// stones placed outside the rules. Pure: one position, no I/O. dazido checks
// its own moves against it before they go on the line (a peer may not);
// goboard replays records with it.
#ifndef RULES_GO_BOARD_H
#define RULES_GO_BOARD_H

#include <cstdint>
#include <vector>

namespace rules {

// The colour of a stone or of a side. A point holds no stone (empty) and a
// turn that belongs to nobody (none) are the same value.
enum class Colour : std::uint8_t { none = 0, black = 1, white = 2, empty = none };

// Black for White and White for Black; none stays none.
Colour opponent(Colour colour);
// "Black", "White", "nobody".
const char* colour_name(Colour colour);

// A point as players count it: x is the column from the left, y the row from
// the bottom, both 1..size. 0,0 is a pass.
struct Point {
    int x = 0;
    int y = 0;
    bool pass() const { return x == 0 && y == 0; }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

enum class MoveCheck {
    legal,
    off_board,
    occupied,
    suicide,
    ko,
};

// "point already occupied": the reason a move is refused, for messages.
const char* move_check_text(MoveCheck check);

class Board {
  public:
    explicit Board(int size = 19);

    int size() const { return size_; }
    // What stands on a point; empty off the board.
    Colour at(Point p) const;
    Colour at(int x, int y) const { return at(Point{x, y}); }

    // Whether `colour` may play at `p` now (a pass always may); changes nothing.
    MoveCheck check(Colour colour, Point p) const;
    MoveCheck check(Colour colour, int x, int y) const { return check(colour, Point{x, y}); }
    // Plays the move if it is legal and returns what check() would.
    MoveCheck play(Colour colour, Point p);
    MoveCheck play(Colour colour, int x, int y) { return play(colour, Point{x, y}); }
    // Puts a stone down whatever the rules say (a peer's move that must be
    // followed even when it looks wrong); captures as usual, and a suicide
    // takes its own group off. A pass, a point off the board or an occupied
    // point changes nothing but ends any ko.
    void force(Colour colour, Point p);
    void force(Colour colour, int x, int y) { force(colour, Point{x, y}); }
    // Set-up (SGF's AB, AW, AE): puts `colour` (empty: nothing) on a point
    // of the board whatever stood there, capturing nothing. Ends any ko.
    void set(Point p, Colour colour);

    // Stones of `colour` taken off the board so far.
    int captured(Colour colour) const {
        return colour == Colour::black ? captured_black_ : captured_white_;
    }
    // Stones the side `colour` has taken (the opponent's captured stones).
    int taken_by(Colour colour) const { return captured(opponent(colour)); }

  private:
    bool on_board(Point p) const { return p.x >= 1 && p.x <= size_ && p.y >= 1 && p.y <= size_; }
    int index(Point p) const { return (p.y - 1) * size_ + (p.x - 1); }
    // Neighbour indices of point i.
    int neighbours(int i, int out[4]) const;
    // Whether the group at i has a liberty (the stones are in `cells`).
    bool has_liberty(const std::vector<Colour>& cells, int i) const;
    // Removes the group at i from `cells`; returns the number of stones.
    int remove_group(std::vector<Colour>& cells, int i) const;
    // Plays on `cells`: returns the captured count and the single captured
    // point (or -1), without checking occupancy or ko.
    int place(std::vector<Colour>& cells, Colour colour, int i, int& single_capture) const;

    int size_;
    std::vector<Colour> cells_;
    int ko_point_ = -1;  // the point ko_colour_ may not retake at once, or -1
    Colour ko_colour_ = Colour::none;
    int captured_black_ = 0;
    int captured_white_ = 0;
};

}  // namespace rules

#endif
