#include "text_board.h"

#include <cstdio>

namespace goboard {

namespace {

constexpr const char* letters = rules::column_letters;

// Escape sequences of the coloured style.
struct Palette {
    const char* board;  // background and line colour of the board
    const char* black;  // a black stone
    const char* white;  // a white stone
    const char* reset = "\x1b[0m";
};

Palette palette_for(const TextStyle& style) {
    if (style.colour256) return {"\x1b[48;5;179m\x1b[38;5;94m", "\x1b[38;5;16m", "\x1b[38;5;231m"};
    return {"\x1b[43m\x1b[30m", "\x1b[30m", "\x1b[97m"};
}

// The grid glyph of an empty point in the Unicode style.
const char* grid_glyph(int size, Point p) {
    bool top = p.y == size, bottom = p.y == 1, left = p.x == 1, right = p.x == size;
    if (top) return left ? "┌" : right ? "┐" : "┬";
    if (bottom) return left ? "└" : right ? "┘" : "┴";
    if (left) return "├";
    if (right) return "┤";
    return star_point(size, p) ? "╋" : "┼";
}

std::string padded(const std::string& s, int width, bool right) {
    std::string pad(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, ' ');
    return right ? pad + s : s + pad;
}

}  // namespace

bool star_point(int size, Point p) {
    if (size < 7) return false;
    int edge = size >= 13 ? 4 : 3;
    auto line = [&](int v) {
        if (v == edge || v == size + 1 - edge) return true;
        return size % 2 == 1 && v == (size + 1) / 2;
    };
    if (!line(p.x) || !line(p.y)) return false;
    bool middle_x = size % 2 == 1 && p.x == (size + 1) / 2;
    bool middle_y = size % 2 == 1 && p.y == (size + 1) / 2;
    if (middle_x && middle_y) return true;
    if (middle_x || middle_y) return size > 13;  // the side stars of the big boards
    return true;
}

std::string draw_text(const Position& position, const std::string& title, const TextStyle& style) {
    const Board& board = position.board;
    const int size = board.size();
    const int label = size >= 10 ? 2 : 1;  // width of a y number
    const int cell = label + 1;            // width of a column
    const Palette colours = palette_for(style);
    std::string out;

    out += title + "  " + std::to_string(size) + "x" + std::to_string(size);
    if (!position.komi.empty()) out += ", komi " + position.komi;
    if (position.handicap > 0) out += ", handicap " + std::to_string(position.handicap);
    out += "\n";
    if (position.last_colour == Colour::none) {
        out += "no move yet\n";
    } else {
        out += "move " + std::to_string(position.moves) + ": " + colour_name(position.last_colour);
        if (position.last.pass()) {
            out += " passed\n";
        } else {
            out += " " + std::to_string(position.last.x) + "," + std::to_string(position.last.y) +
                   " (" + point_name(position.last) + ")\n";
        }
    }

    std::string numbers(static_cast<std::size_t>(label), ' '), names = numbers;
    for (int x = 1; x <= size; ++x) {
        numbers += padded(std::to_string(x), cell, true);
        names += padded(std::string(1, letters[x - 1]), cell, true);
    }
    out += numbers + "\n";

    const bool marked = position.last_colour != Colour::none && !position.last.pass();
    for (int y = size; y >= 1; --y) {
        std::string row = padded(std::to_string(y), label, true);
        if (style.colour) row += colours.board;
        for (int x = 1; x <= size + 1; ++x) {
            Point p{x, y};
            bool mark_before = marked && position.last == p;
            bool mark_after = marked && position.last == Point{x - 1, y};
            // The gap before the point (after the last point: the board's
            // right margin).
            for (int k = 0; k < cell - 1; ++k) {
                bool near = k == cell - 2;  // the character next to the point
                if (!style.unicode && near && mark_before) {
                    row += "(";
                } else if (!style.unicode && k == 0 && mark_after) {
                    row += ")";
                } else if (style.unicode && x > 1 && x <= size) {
                    row += "─";
                } else {
                    row += " ";
                }
            }
            if (x > size) break;
            Colour c = board.at(p);
            bool last = marked && position.last == p;
            if (c == Colour::none) {
                if (style.unicode) {
                    row += grid_glyph(size, p);
                } else {
                    row += star_point(size, p) ? "+" : ".";
                }
                continue;
            }
            if (style.colour) row += c == Colour::black ? colours.black : colours.white;
            if (style.unicode) {
                // Shapes as well as colours, so that a copy of the screen
                // still tells the stones apart.
                if (c == Colour::black) {
                    row += last ? "◉" : "●";
                } else {
                    row += last ? "◎" : "○";
                }
            } else {
                row += c == Colour::black ? "X" : "O";
            }
            if (style.colour) row += std::string(colours.reset) + colours.board;
        }
        if (style.colour) row += colours.reset;
        row += std::to_string(y);
        out += row + "\n";
    }
    out += names + "\n";
    out += "taken: Black " + std::to_string(board.taken_by(Colour::black)) + ", White " +
           std::to_string(board.taken_by(Colour::white)) + "    " + colour_name(position.to_play) +
           " to play\n";
    return out;
}

}  // namespace goboard
