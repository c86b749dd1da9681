// SPDX-License-Identifier: MIT
#include "gtp_words.h"

#include <cctype>
#include <cstring>

namespace dazido_gtp {

namespace {

// GTP's column letters: I is left out, as on most boards.
constexpr char column_letters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

std::string lower(const std::string& word) {
    std::string result = word;
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

bool parse_colour(const std::string& word, Colour& colour) {
    const std::string w = lower(word);
    if (w == "b" || w == "black") {
        colour = Colour::black;
        return true;
    }
    if (w == "w" || w == "white") {
        colour = Colour::white;
        return true;
    }
    return false;
}

const char* colour_word(Colour colour) { return colour == Colour::white ? "white" : "black"; }

VertexProblem parse_vertex(const std::string& word, int size, Point& point) {
    if (lower(word) == "pass") {
        point = Point{};
        return VertexProblem::none;
    }
    // A letter and a row of one or two digits: "D4" and "T19" pass, "D" and "D100" do not.
    if (word.size() < 2 || word.size() > 3) return VertexProblem::not_a_vertex;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    // strchr would find the terminating character for a '\0', so that letter is kept out here.
    const char* found = letter ? std::strchr(column_letters, letter) : nullptr;
    long row = 0;
    // "D04" is refused, though its digits read as 4.
    if (!found || !parse_whole_number(word.substr(1), 1, 99, row) || word[1] == '0')
        return VertexProblem::not_a_vertex;
    const int column = static_cast<int>(found - column_letters) + 1;
    // The word is a vertex but not on this board: "T19" on 9 is column 19.
    if (column > size || row > size) return VertexProblem::off_board;
    point = Point{column, static_cast<int>(row)};
    return VertexProblem::none;
}

std::string vertex_word(Point point) {
    if (point.pass()) return "pass";
    if (point.x < 1 || point.x > 25) return "?";
    return column_letters[point.x - 1] + std::to_string(point.y);
}

bool parse_whole_number(const std::string& word, long low, long high, long& number) {
    // Nine digits at most keep value under a billion, so it cannot overflow a long.
    if (word.empty() || word.size() > 9) return false;
    long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    number = value;
    return true;
}

bool valid_komi(const std::string& word) {
    if (word.empty() || word.size() > 12) return false;
    std::size_t i = word[0] == '-' ? 1 : 0, digits = 0, before_point = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        // A second point falls to the last branch and fails.
        if (word[i] == '.' && !point) {
            point = true;
            before_point = digits;
        } else if (word[i] >= '0' && word[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    if (!point) before_point = digits;
    // "7.50" gives 1 digit before the point and 3 in all; "7." has no digit after it and ".5" none
    // before, so both fail.
    return before_point >= 1 && before_point <= 3 && !(point && digits == before_point);
}

std::string frame_response(const std::string& id, bool success, const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    // The <= also visits the piece after the last newline; empty pieces are skipped, so "a\n\nb\n"
    // keeps "a\nb".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            if (!kept.empty()) kept += '\n';
            kept.append(text, start, end - start);
        }
        start = end + 1;
    }
    std::string response = (success ? "=" : "?") + id;
    // A text that starts on a line of its own (a board) begins on the next.
    if (!kept.empty()) response += (text[0] == '\n' ? "\n" : " ") + kept;
    return response + "\n\n";
}

}  // namespace dazido_gtp
