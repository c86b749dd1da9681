// SPDX-License-Identifier: MIT
#include "text_board.h"

#include <algorithm>
#include <vector>

#include "safe_text.h"

namespace goboard {

namespace {

constexpr const char* letters = rules::column_letters;

// Black and white stones need a board of middle lightness: a relative
// luminance between 0.175 and 0.183 gives both 4.5:1 (tests/goboard checks
// the table). No single colour of the 16 basic ones lies there (the nearest,
// magenta and bright blue, give 4.48:1 and 4.43:1), so at that depth the
// board is black and Black's stones grey (5.2:1). Grid marks are quieter
// than stones (about 2:1); the brackets of the last move loud.
const Palette palettes[] = {
    {ColourDepth::basic,
     {"40", {0, 0, 0}},
     {"34", {0, 0, 238}},
     {"90", {127, 127, 127}},
     {"97", {255, 255, 255}},
     {"93", {255, 255, 0}}},
    {ColourDepth::c256,
     {"48;5;131", {175, 95, 95}},
     {"38;5;88", {135, 0, 0}},
     {"38;5;16", {0, 0, 0}},
     {"38;5;231", {255, 255, 255}},
     {"38;5;226", {255, 255, 0}}},
    {ColourDepth::direct,
     {"48;2;156;106;70", {156, 106, 70}},
     {"38;2;90;56;30", {90, 56, 30}},
     {"38;2;0;0;0", {0, 0, 0}},
     {"38;2;255;255;255", {255, 255, 255}},
     {"38;2;255;255;0", {255, 255, 0}}},
};

// The glyphs of a style: all one column wide everywhere.
struct Glyphs {
    const char* black;
    const char* white;
    const char* empty;
    const char* star;
};
const Glyphs plain_glyphs = {"X", "O", ".", "+"};
// U+25C9: round and filled enough to read as a stone, and (unlike U+25CF)
// not of ambiguous East Asian width. Both stones share it: colour tells them
// apart here; the plain picture is the one for copying.
const Glyphs round_glyphs = {"\u25c9", "\u25c9", ".", "+"};

std::string sgr(const char* parameters) { return std::string("\x1b[") + parameters + "m"; }
const char reset[] = "\x1b[0m";

std::string padded(const std::string& s, int width) {
    return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, ' ') + s;
}

// How an RE[] value reads: "W+2.5" as "White won by 2.5".
std::string result_text(const std::string& re) {
    struct Way {
        const char* code;
        const char* words;
    };
    static const Way ways[] = {{"R", " by resignation"},
                               {"Resign", " by resignation"},
                               {"T", " on time"},
                               {"Time", " on time"},
                               {"F", " by forfeit"},
                               {"Forfeit", " by forfeit"},
                               {"", ""}};
    static const Way ends[] = {{"0", "a draw"},
                               {"Draw", "a draw"},
                               {"Jigo", "a draw"},
                               {"Void", "no result"},
                               {"?", "result unknown"}};
    for (const Way& e : ends)
        if (re == e.code) return e.words;
    if (re.size() >= 2 && (re[0] == 'B' || re[0] == 'W') && re[1] == '+') {
        std::string winner = re[0] == 'B' ? "Black won" : "White won";
        std::string how = re.substr(2);
        for (const Way& w : ways)
            if (how == w.code) return winner + w.words;
        if (how.find_first_not_of("0123456789.") == std::string::npos) return winner + " by " + how;
    }
    return "result " + re;
}

}  // namespace

const Palette& palette_for(ColourDepth depth) {
    for (const Palette& p : palettes)
        if (p.depth == depth) return p;
    return palettes[0];
}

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

std::string game_state(const Position& position) {
    if (!position.result.empty()) return result_text(position.result);
    if (position.passes >= 2) return "both passed: the game is over";
    return std::string(colour_name(position.to_play)) + " to play";
}

std::string draw_text(const Position& position, const std::string& title, const TextStyle& style) {
    const Board& board = position.board;
    const int size = board.size();
    const int label = size >= 10 ? 2 : 1;  // width of a y number
    const bool colour = style.colours != ColourDepth::none;
    const Palette& colours = palette_for(style.colours);
    const Glyphs& glyphs = colour && style.unicode ? round_glyphs : plain_glyphs;

    std::string heading =
        terminal_safe(title) + "  " + std::to_string(size) + "x" + std::to_string(size);
    if (!position.komi.empty()) heading += ", komi " + terminal_safe(position.komi);
    if (position.handicap > 0) heading += ", handicap " + std::to_string(position.handicap);

    std::string move;
    if (position.last_colour == Colour::none) {
        move = "no move yet";
    } else {
        move = "move " + std::to_string(position.moves) + ": " + colour_name(position.last_colour);
        if (position.last.pass()) {
            move += " passed";
        } else {
            move += " " + std::to_string(position.last.x) + "," + std::to_string(position.last.y) +
                    " (" + point_name(position.last) + ")";
        }
    }
    const std::string state = terminal_safe(game_state(position));
    const std::string taken = "taken: Black " + std::to_string(board.taken_by(Colour::black)) +
                              ", White " + std::to_string(board.taken_by(Colour::white));

    // x numbers: the units under the tens from 10 lines on.
    std::vector<std::string> numbers(size >= 10 ? 2 : 1, std::string(label, ' '));
    std::string names(static_cast<std::size_t>(label), ' ');
    for (int x = 1; x <= size; ++x) {
        if (numbers.size() == 2) numbers[0] += x >= 10 ? " " + std::to_string(x / 10) : "  ";
        numbers.back() += " " + std::to_string(x % (numbers.size() == 2 ? 10 : 100));
        names += std::string(" ") + letters[x - 1];
    }

    // What fits: leave things out, least needed first.
    const int header = static_cast<int>(numbers.size());
    bool with_title = true, with_names = true, own_taken_line = true, with_numbers = true;
    int rows = size;
    auto height = [&]() {
        return (with_title ? 1 : 0) + 1 + (with_numbers ? header : 0) + rows +
               (with_names ? 1 : 0) + (own_taken_line ? 1 : 0);
    };
    const int limit = style.max_lines;
    if (limit > 0) {
        if (height() > limit) with_title = false;
        if (height() > limit) with_names = false;
        if (height() > limit) own_taken_line = false;
        if (height() > limit) rows = std::max(1, limit - 1 - header);
        if (height() > limit) {
            with_numbers = false;
            rows = std::max(1, limit - 1);
        }
    }
    // The rows shown: all, or a band around the last move (else the top).
    const bool marked = position.last_colour != Colour::none && !position.last.pass();
    int top = size;
    if (rows < size && marked) {
        top = std::min(size, position.last.y + rows / 2);
        top = std::max(top, rows);
    }
    const int bottom = top - rows + 1;

    std::string out;
    if (with_title) out += heading + "\n";
    if (own_taken_line) {
        out += move + "\n";
    } else {
        // The least needed last: a narrow pane cuts it first.
        out += move + "; " + state + "; " + taken + "\n";
    }
    if (with_numbers)
        for (const std::string& line : numbers) out += line + "\n";

    for (int y = top; y >= bottom; --y) {
        std::string row = padded(std::to_string(y), label);
        // The foreground is sent only when it changes.
        const char* ink = nullptr;
        auto paint = [&](const char* wanted) {
            if (colour && wanted != ink) row += sgr(wanted);
            ink = wanted;
        };
        if (colour) row += sgr(colours.board.sgr);
        for (int x = 1; x <= size + 1; ++x) {
            Point p{x, y};
            // The gap before the point (after the last point: the right margin).
            bool open = marked && position.last == p;
            bool close = marked && position.last == Point{x - 1, y};
            if (open || close) {
                if (colour) row += "\x1b[1m";
                paint(colours.mark.sgr);
                row += open ? "(" : ")";
                if (colour) row += "\x1b[22m";
            } else {
                row += " ";
            }
            if (x > size) break;
            Colour c = board.at(p);
            if (c == Colour::none) {
                paint(colours.grid.sgr);
                row += star_point(size, p) ? glyphs.star : glyphs.empty;
            } else {
                // Bold: a heavier stroke, so stones outweigh the grid's marks.
                paint(c == Colour::black ? colours.black.sgr : colours.white.sgr);
                if (colour) row += "\x1b[1m";
                row += c == Colour::black ? glyphs.black : glyphs.white;
                if (colour) row += "\x1b[22m";
            }
        }
        if (colour) row += reset;
        row += std::to_string(y);
        out += row + "\n";
    }
    if (with_names) out += names + "\n";
    if (own_taken_line) out += taken + "    " + state + "\n";
    return out;
}

}  // namespace goboard
