// The board of one game: placing stones, captures, suicide and simple ko.
#include "board.h"

namespace dazido {

Stone opponent(Stone colour) { return colour == Stone::black ? Stone::white : Stone::black; }

// Maps each MoveCheck to the words used after "refused:" in a sendxy failure, for example "move
// 3,4 refused: suicide"; "?" is returned only for a value outside the enum.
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

// Cells are stored row by row: neighbours reads a cell index i as x = i % size and y = i / size.
Board::Board(int size) : size_(size), cells_(static_cast<std::size_t>(size * size)) {}

Stone Board::at(int x, int y) const {
    // A point off the board reads as empty rather than failing.
    return on_board(x, y) ? cells_[static_cast<std::size_t>(index(x, y))] : Stone::empty;
}

// Writes the orthogonal neighbours of cell i into out and returns their count, skipping any across
// an edge; on a 9x9 board, corner cell 0 gives 1 and 9, so the count is 2.
int Board::neighbours(int i, int out[4]) const {
    int n = 0;
    int x = i % size_, y = i / size_;
    if (x > 0) out[n++] = i - 1;
    if (x < size_ - 1) out[n++] = i + 1;
    if (y > 0) out[n++] = i - size_;
    if (y < size_ - 1) out[n++] = i + size_;
    return n;
}

// Depth-first walk over the stones of start's colour that stops at the first empty neighbour it
// finds; seen keeps each stone from being pushed twice.
bool Board::has_liberty(const std::vector<Stone>& cells, int start) const {
    Stone colour = cells[static_cast<std::size_t>(start)];
    std::vector<bool> seen(cells.size());
    std::vector<int> stack{start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells[j] == Stone::empty) return true;
            if (cells[j] == colour && !seen[j]) {
                seen[j] = true;
                stack.push_back(next[k]);
            }
        }
    }
    return false;
}

// Each stone is emptied as it is pushed, so the colour test below never finds it again and each
// stone is counted once.
int Board::remove_group(std::vector<Stone>& cells, int start) const {
    Stone colour = cells[static_cast<std::size_t>(start)];
    std::vector<int> stack{start};
    cells[static_cast<std::size_t>(start)] = Stone::empty;
    int removed = 0;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ++removed;
        int next[4];
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            auto j = static_cast<std::size_t>(next[k]);
            if (cells[j] == colour) {
                cells[j] = Stone::empty;
                stack.push_back(next[k]);
            }
        }
    }
    return removed;
}

int Board::place(std::vector<Stone>& cells, Stone colour, int i, int& single_capture) const {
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

MoveCheck Board::check(Stone colour, int x, int y) const {
    // A pass is legal whatever the board holds.
    if (x == 0 && y == 0) return MoveCheck::legal;
    if (!on_board(x, y)) return MoveCheck::off_board;
    int i = index(x, y);
    if (cells_[static_cast<std::size_t>(i)] != Stone::empty) return MoveCheck::occupied;
    if (i == ko_point_ && colour == ko_colour_) return MoveCheck::ko;
    // The move is tried on a copy so that its captures happen first: a stone with no liberties of
    // its own that takes a group has liberties afterwards and is not suicide.
    std::vector<Stone> cells = cells_;
    int single = -1;
    place(cells, colour, i, single);
    if (!has_liberty(cells, i)) return MoveCheck::suicide;
    return MoveCheck::legal;
}

MoveCheck Board::play(Stone colour, int x, int y) {
    MoveCheck result = check(colour, x, y);
    if (result == MoveCheck::legal) force(colour, x, y);
    return result;
}

void Board::force(Stone colour, int x, int y) {
    // Any move, a pass included, ends the ban on the last ko point.
    ko_point_ = -1;
    if (!on_board(x, y)) return;  // a pass, or a point we cannot place
    int i = index(x, y);
    // Unlike play, force refuses neither ko nor suicide; it only skips an occupied point, leaving
    // the board unchanged.
    if (cells_[static_cast<std::size_t>(i)] != Stone::empty) return;
    int single = -1;
    int captured = place(cells_, colour, i, single);
    (colour == Stone::black ? captured_white_ : captured_black_) += captured;
    if (!has_liberty(cells_, i)) {
        // Suicide the peer played anyway: its own group goes.
        (colour == Stone::black ? captured_black_ : captured_white_) += remove_group(cells_, i);
        return;
    }
    // Simple ko: one stone took one stone and now stands alone in atari; the
    // opponent may not take it back at once.
    if (single >= 0) {
        int next[4];
        int own = 0, liberties = 0;
        for (int k = 0, n = neighbours(i, next); k < n; ++k) {
            Stone s = cells_[static_cast<std::size_t>(next[k])];
            if (s == colour) ++own;
            if (s == Stone::empty) ++liberties;
        }
        // The ko is set only when the new stone has no friendly neighbour and its one liberty is
        // the point it just emptied, so taking it back would recapture a single stone.
        if (own == 0 && liberties == 1) {
            ko_point_ = single;
            ko_colour_ = opponent(colour);
        }
    }
}

int Board::captured(Stone colour) const {
    return colour == Stone::black ? captured_black_ : captured_white_;
}

}  // namespace dazido
