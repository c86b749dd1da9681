// SPDX-License-Identifier: MIT
// The board of one game: placing stones, captures, suicide and simple ko.
#include "go_board.h"

namespace rules {

Colour opponent(Colour colour) {
    if (colour == Colour::black) return Colour::white;
    if (colour == Colour::white) return Colour::black;
    return Colour::none;
}

// Because empty and none are one value, an empty point is also named "nobody".
const char* colour_name(Colour colour) {
    switch (colour) {
        case Colour::black:
            return "Black";
        case Colour::white:
            return "White";
        case Colour::none:
            break;
    }
    return "nobody";
}

const char* move_check_text(MoveCheck check) {
    switch (check) {
        case MoveCheck::legal:
            return "legal";
        case MoveCheck::off_board:
            return "off the board";
        case MoveCheck::occupied:
            return "point already occupied";
        case MoveCheck::suicide:
            return "suicide";
        case MoveCheck::ko:
            return "retakes a ko at once";
    }
    return "?";
}

// Value-initialised cells are zero, which is Colour::empty, so a new board is bare.
Board::Board(int size) : size_(size), cells_(static_cast<std::size_t>(size * size)) {}

Colour Board::at(Point p) const {
    return on_board(p) ? cells_[static_cast<std::size_t>(index(p))] : Colour::empty;
}

// With index (y - 1) * size + (x - 1), x is i % size and y is i / size; a corner gets 2
// neighbours, an edge 3, and any other point 4, e.g. i = 0 on 19 lines gives only 1 and 19.
int Board::neighbours(int i, int out[4]) const {
    int n = 0;
    int x = i % size_, y = i / size_;
    if (x > 0) out[n++] = i - 1;
    if (x < size_ - 1) out[n++] = i + 1;
    if (y > 0) out[n++] = i - size_;
    if (y < size_ - 1) out[n++] = i + size_;
    return n;
}

// A depth-first flood over same-coloured stones that stops at the first empty neighbour; `seen`
// keeps each stone from being pushed twice.
bool Board::has_liberty(const std::vector<Colour>& cells, int start) const {
    Colour colour = cells[static_cast<std::size_t>(start)];
    std::vector<bool> seen(cells.size());
    std::vector<int> stack{start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells[j] == Colour::empty) return true;
            if (cells[j] == colour && !seen[j]) {
                seen[j] = true;
                stack.push_back(next[k]);
            }
        }
    }
    return false;
}

// Each stone is emptied as it is pushed, which doubles as the visited mark, so no stone is counted
// twice.
int Board::remove_group(std::vector<Colour>& cells, int start) const {
    Colour colour = cells[static_cast<std::size_t>(start)];
    std::vector<int> stack{start};
    cells[static_cast<std::size_t>(start)] = Colour::empty;
    int removed = 0;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ++removed;
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells[j] == colour) {
                cells[j] = Colour::empty;
                stack.push_back(next[k]);
            }
        }
    }
    return removed;
}

// A group touching `i` on two sides is removed at the first side and is empty at the second, so it
// is counted once.
int Board::place(std::vector<Colour>& cells, Colour colour, int i, int& single_capture) const {
    cells[static_cast<std::size_t>(i)] = colour;
    int captured = 0;
    single_capture = -1;
    int next[4];
    for (int k = 0, n = neighbours(i, next); k < n; ++k) {
        int j = next[k];
        if (cells[static_cast<std::size_t>(j)] == opponent(colour) && !has_liberty(cells, j)) {
            int removed = remove_group(cells, j);
            if (removed == 1 && captured == 0) single_capture = j;
            captured += removed;
        }
    }
    if (captured != 1) single_capture = -1;
    return captured;
}

// The move is tried on a copy, so the real board and the capture counts never change here.
MoveCheck Board::check(Colour colour, Point p) const {
    if (p.pass()) return MoveCheck::legal;
    if (!on_board(p)) return MoveCheck::off_board;
    int i = index(p);
    if (cells_[static_cast<std::size_t>(i)] != Colour::empty) return MoveCheck::occupied;
    if (i == ko_point_ && colour == ko_colour_) return MoveCheck::ko;
    std::vector<Colour> cells = cells_;
    int single = -1;
    place(cells, colour, i, single);
    // Suicide is judged after captures, so a move that takes stones to gain a liberty stays legal.
    if (!has_liberty(cells, i)) return MoveCheck::suicide;
    return MoveCheck::legal;
}

MoveCheck Board::play(Colour colour, Point p) {
    MoveCheck result = check(colour, p);
    // Committing through force() means a legal move changes the board exactly as the trial
    // placement did.
    if (result == MoveCheck::legal) force(colour, p);
    return result;
}

// Any set-up, even off the board, ends the ko.
void Board::set(Point p, Colour colour) {
    ko_point_ = -1;
    if (on_board(p)) cells_[static_cast<std::size_t>(index(p))] = colour;
}

void Board::force(Colour colour, Point p) {
    // Clearing first means every move, a pass included, ends the previous ko.
    ko_point_ = -1;
    if (!on_board(p)) return;  // a pass, or a point that cannot be placed
    int i = index(p);
    if (cells_[static_cast<std::size_t>(i)] != Colour::empty) return;
    int single = -1;
    int captured = place(cells_, colour, i, single);
    (colour == Colour::black ? captured_white_ : captured_black_) += captured;
    if (!has_liberty(cells_, i)) {
        // Suicide the peer played anyway: its own group goes.
        (colour == Colour::black ? captured_black_ : captured_white_) += remove_group(cells_, i);
        return;
    }
    // Simple ko: one stone took one stone and now stands alone in atari; the
    // opponent may not take it back at once.
    if (single >= 0) {
        int next[4];
        int own = 0, liberties = 0;
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            Colour s = cells_[static_cast<std::size_t>(next[k])];
            if (s == colour) ++own;
            if (s == Colour::empty) ++liberties;
        }
        // The emptied captured point is always one liberty, so one liberty and no friendly
        // neighbour means the new stone stands alone in atari on exactly that point.
        if (own == 0 && liberties == 1) {
            // The bar lasts one move, because the next force() or set() resets ko_point_.
            ko_point_ = single;
            ko_colour_ = opponent(colour);
        }
    }
}

}  // namespace rules
