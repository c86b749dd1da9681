// SPDX-License-Identifier: MIT
// The three coordinate systems, each one way and back.
#include "coordinates.h"

#include <cctype>

namespace rules {

// Any x outside 1..25 gives '?' instead of indexing past the letter table.
char column_letter(int x) { return x >= 1 && x <= max_lettered_size ? column_letters[x - 1] : '?'; }

std::string gtp_vertex(Point p, int size) {
    if (p.pass()) return "pass";
    // Sizes above 25 give "" because columns past Z have no letter.
    if (size < 1 || size > max_lettered_size || p.x < 1 || p.x > size || p.y < 1 || p.y > size)
        return "";
    return column_letter(p.x) + std::to_string(p.y);
}

std::optional<Point> parse_gtp_vertex(std::string_view text, int size) {
    std::string v;
    // Upper-casing first makes "d4" and "D4" parse alike.
    for (char c : text) v += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (v == "PASS") return Point{};
    // A letter plus one or two digits: rows never exceed 25.
    if (v.size() < 2 || v.size() > 3) return std::nullopt;
    int column = 0;
    while (column_letters[column] != '\0' && column_letters[column] != v[0]) ++column;
    if (column_letters[column] == '\0') return std::nullopt;
    int row = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(v[i]))) return std::nullopt;
        row = row * 10 + (v[i] - '0');
    }
    // A leading zero such as "A05" is refused even though its row would be 5.
    if (v[1] == '0' || column + 1 > size || row < 1 || row > size) return std::nullopt;
    return Point{column + 1, row};
}

std::string point_name(Point p) {
    if (p.pass()) return "pass";
    std::string name;
    // An x off the letters leaves only the row number.
    if (p.x >= 1 && p.x <= max_lettered_size) name += column_letter(p.x);
    return name + std::to_string(p.y);
}

namespace {

// 0..25 map to a..z and 26..51 to A..Z.
char sgf_letter(int n) { return static_cast<char>(n < 26 ? 'a' + n : 'A' + n - 26); }

}  // namespace

int sgf_coordinate(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 26;
    return -1;
}

// On 19 lines, D4 (4,4) gives sgf_letter(3) = 'd' and sgf_letter(19 - 4) = 'p', so "dp".
std::string sgf_point(Point p, int size) {
    if (p.pass()) return "";
    // Columns from the left, rows from the top.
    return {sgf_letter(p.x - 1), sgf_letter(size - p.y)};
}

std::optional<Point> parse_sgf_point(std::string_view letters, int size) {
    if (letters.size() != 2) return std::nullopt;
    const int column = sgf_coordinate(letters[0]), row = sgf_coordinate(letters[1]);
    if (column < 0 || row < 0 || column >= size || row >= size) return std::nullopt;
    // The row counts from the top, so it is flipped back: "dp" on 19 lines gives column 3, row 15,
    // which is Point{4, 4}.
    return Point{column + 1, size - row};
}

// Rows are filled from the bottom, left to right: on 19 lines, (4,4) is 3 * 19 + 4 = 61.
int gmp_point(Point p, int size) { return p.pass() ? 0 : (p.y - 1) * size + p.x; }

std::optional<Point> parse_gmp_point(int number, int size) {
    if (number == 0) return Point{};
    if (number < 0 || number > size * size) return std::nullopt;
    // Reverses gmp_point: 61 on 19 lines gives x = 60 % 19 + 1 = 4 and y = 60 / 19 + 1 = 4.
    return Point{(number - 1) % size + 1, (number - 1) / size + 1};
}

}  // namespace rules
