/*
 * Keeps a square board of cells indexed row by row and plays moves on it under capture, suicide
 * and simple-ko rules. play places the stone, removes each neighbouring opponent group that
 * has_liberty finds without a liberty, using remove_group, and puts the saved cells back on
 * suicide. A single-stone capture can record a ko point and the colour barred from it; the next
 * successful play or any set clears it. refusal_text turns a play result into text.
 */
#include "board.h"

namespace goboard {

const char* refusal_text(Board::Refusal refusal) {
    switch (refusal) {
        case Board::Refusal::none:
            return "legal";
        case Board::Refusal::occupied:
            return "the point is already taken";
        case Board::Refusal::suicide:
            return "suicide (the stone would have no liberty)";
        case Board::Refusal::ko:
            return "takes back a ko at once";
    }
    return "?";
}

Board::Board(int size) : size_(size), cells_(static_cast<std::size_t>(size * size)) {}

void Board::set(Point p, Colour colour) {
    cells_[static_cast<std::size_t>(index(p))] = colour;
    // A position edited by hand no longer follows the move that made the ko, so the ko is dropped.
    ko_ = -1;
}

int Board::neighbours(int i, int out[4]) const {
    // Cell i is at x = i % size, y = i / size: on a board of 9, cell 10 is 1,1; the edge tests
    // stop a left or right step from wrapping onto the next row.
    int n = 0, x = i % size_, y = i / size_;
    if (x > 0) out[n++] = i - 1;
    if (x < size_ - 1) out[n++] = i + 1;
    if (y > 0) out[n++] = i - size_;
    if (y < size_ - 1) out[n++] = i + size_;
    return n;
}

// Flood fill over the stones of start's colour, with seen marking each one once; it returns at the
// first empty neighbour found.
bool Board::has_liberty(int start) const {
    Colour colour = cells_[static_cast<std::size_t>(start)];
    std::vector<bool> seen(cells_.size());
    std::vector<int> stack{start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells_[j] == Colour::none) return true;
            if (cells_[j] == colour && !seen[j]) {
                seen[j] = true;
                stack.push_back(next[k]);
            }
        }
    }
    return false;
}

int Board::remove_group(int start) {
    Colour colour = cells_[static_cast<std::size_t>(start)];
    std::vector<int> stack{start};
    // Each stone is emptied when pushed, so it cannot be pushed twice and removed counts each
    // stone once.
    cells_[static_cast<std::size_t>(start)] = Colour::none;
    int removed = 0;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ++removed;
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells_[j] == colour) {
                cells_[j] = Colour::none;
                stack.push_back(next[k]);
            }
        }
    }
    return removed;
}

Board::Refusal Board::play(Colour colour, Point p) {
    int i = index(p);
    auto at_i = static_cast<std::size_t>(i);
    if (cells_[at_i] != Colour::none) return Refusal::occupied;
    // Only the colour recorded as barred is refused; the other colour may fill the ko point.
    if (i == ko_ && colour == ko_colour_) return Refusal::ko;
    std::vector<Colour> before = cells_;
    cells_[at_i] = colour;
    int taken = 0, last_taken = -1;
    int next[4];
    for (int k = 0, n = neighbours(i, next); k < n; ++k) {
        // Captures are made before the new stone's own liberties are checked, so a move that takes
        // stones is never suicide.
        if (cells_[static_cast<std::size_t>(next[k])] == other(colour) && !has_liberty(next[k])) {
            taken += remove_group(next[k]);
            last_taken = next[k];
        }
    }
    // With nothing taken and no liberty, the saved cells undo the placed stone and the board is as
    // before.
    if (taken == 0 && !has_liberty(i)) {
        cells_ = before;
        return Refusal::suicide;
    }
    (colour == Colour::black ? taken_by_black_ : taken_by_white_) += taken;
    // Simple ko: one stone took one stone and now stands alone with that one
    // liberty; the opponent may not take it back on the next move.
    ko_ = -1;
    if (taken == 1) {
        int own = 0, liberties = 0;
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            Colour c = cells_[static_cast<std::size_t>(next[k])];
            own += c == colour;
            liberties += c == Colour::none;
        }
        // The one liberty is the point just emptied: after a stone takes one stone and stands
        // alone with that liberty, retaking at once would repeat the position.
        if (own == 0 && liberties == 1) {
            ko_ = last_taken;
            ko_colour_ = other(colour);
        }
    }
    return Refusal::none;
}

}  // namespace goboard
