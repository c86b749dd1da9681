// The position of one game: stones, captures, and the three rules that make a
// move illegal (occupied point, suicide, simple ko). The library checks its
// own moves against it before they go on the line, because a peer may not.
#ifndef DAZIDO_BOARD_H
#define DAZIDO_BOARD_H

#include <cstdint>
#include <vector>

namespace dazido {

enum class Stone : std::uint8_t { empty = 0, black = 1, white = 2 };

Stone opponent(Stone colour);

enum class MoveCheck {
    legal,
    off_board,
    occupied,
    suicide,
    ko,
};

const char* move_check_text(MoveCheck check);

// Points are given as x (column from the left) and y (row from the bottom),
// both 1..size; 0,0 is a pass.
class Board {
  public:
    explicit Board(int size = 19);

    int size() const { return size_; }
    Stone at(int x, int y) const;

    // Whether `colour` may play at x,y now; changes nothing.
    MoveCheck check(Stone colour, int x, int y) const;
    // Plays the move if it is legal and returns what check() would.
    MoveCheck play(Stone colour, int x, int y);
    // Puts a stone down whatever the rules say (a peer's move that we must
    // follow even when we think it is wrong); captures as usual. A move onto
    // an occupied point or off the board changes nothing.
    void force(Stone colour, int x, int y);

    // Stones removed from the board of each colour so far.
    int captured(Stone colour) const;

  private:
    int index(int x, int y) const { return (y - 1) * size_ + (x - 1); }
    bool on_board(int x, int y) const { return x >= 1 && x <= size_ && y >= 1 && y <= size_; }
    // Neighbour indices of point i.
    int neighbours(int i, int out[4]) const;
    // Whether the group at i has a liberty (the stones are in `cells`).
    bool has_liberty(const std::vector<Stone>& cells, int i) const;
    // Removes the group at i from `cells`; returns the number of stones.
    int remove_group(std::vector<Stone>& cells, int i) const;
    // Plays on a copy: returns the captured count and the single captured
    // point (or -1), without checking occupancy or ko.
    int place(std::vector<Stone>& cells, Stone colour, int i, int& single_capture) const;

    int size_;
    std::vector<Stone> cells_;
    int ko_point_ = -1;  // the point the side to move may not retake, or -1
    Stone ko_colour_ = Stone::empty;
    int captured_black_ = 0;
    int captured_white_ = 0;
};

}  // namespace dazido

#endif
