// SPDX-License-Identifier: MIT
// A point's three names, each read back to the point: GTP vertices (the
// letter after H is J), SGF letters (from the top-left corner) and GMP
// point numbers, at the corners and edges of every board size that matters.
#include "coordinates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rules {

// Gives googletest a way to print a Point, so failed comparisons show "x,y" instead of the
// object's bytes.
void PrintTo(const Point& p, std::ostream* out) { *out << p.x << "," << p.y; }

}  // namespace rules

namespace {

using rules::Point;

// One point on one board size with the vertex, SGF letters and GMP number that name it; x and y
// count from 1 at the lower left, and 0,0 is the pass.
struct Names {
    int size, x, y;
    const char* vertex;
    const char* sgf;
    int gmp;
};

// Worked row: D4 on 19 lines is 4,4; its GMP number is (4-1)*19+4 = 61, and its SGF row letter is
// the 19-4 = 15th after 'a', 'p', giving "dp".
const Names names[] = {
    {9, 1, 1, "A1", "ai", 1},       {9, 9, 1, "J1", "ii", 9},      {9, 1, 9, "A9", "aa", 73},
    {9, 9, 9, "J9", "ia", 81},      {9, 8, 5, "H5", "he", 44},     {9, 5, 5, "E5", "ee", 41},
    {13, 13, 13, "N13", "ma", 169}, {13, 4, 10, "D10", "dd", 121}, {19, 1, 1, "A1", "as", 1},
    {19, 19, 19, "T19", "sa", 361}, {19, 1, 19, "A19", "aa", 343}, {19, 19, 1, "T1", "ss", 19},
    {19, 8, 10, "H10", "hj", 179},  {19, 9, 10, "J10", "ij", 180}, {19, 4, 4, "D4", "dp", 61},
    {19, 16, 16, "Q16", "pd", 301}, {25, 1, 1, "A1", "ay", 1},     {25, 25, 25, "Z25", "ya", 625},
    {25, 25, 1, "Z1", "yy", 25},    {25, 1, 25, "A25", "aa", 601}, {25, 9, 13, "J13", "im", 309},
    {2, 2, 2, "B2", "ba", 4},       {19, 0, 0, "pass", "", 0},     {9, 0, 0, "pass", "", 0},
};

// Each row goes through every writer and then back through every reader to the same point.
TEST(Coordinates, EveryPointHasThreeNamesThatReadBack) {
    for (const Names& n : names) {
        const Point p{n.x, n.y};
        // Names the size and point in any failure inside the loop, since one table row drives many
        // checks.
        SCOPED_TRACE(std::to_string(n.size) + ": " + std::to_string(n.x) + "," +
                     std::to_string(n.y));
        EXPECT_EQ(rules::gtp_vertex(p, n.size), n.vertex);
        EXPECT_EQ(rules::point_name(p), n.vertex);
        EXPECT_EQ(rules::sgf_point(p, n.size), n.sgf);
        EXPECT_EQ(rules::gmp_point(p, n.size), n.gmp);
        auto from_vertex = rules::parse_gtp_vertex(n.vertex, n.size);
        ASSERT_TRUE(from_vertex);
        EXPECT_EQ(*from_vertex, p);
        // The pass is only written as SGF here, never read back from its SGF text.
        if (!p.pass()) {
            auto from_sgf = rules::parse_sgf_point(n.sgf, n.size);
            ASSERT_TRUE(from_sgf);
            EXPECT_EQ(*from_sgf, p);
        }
        auto from_gmp = rules::parse_gmp_point(n.gmp, n.size);
        ASSERT_TRUE(from_gmp);
        EXPECT_EQ(*from_gmp, p);
    }
}

TEST(Coordinates, TheLetterAfterHIsJ) {
    // The column table leaves out I, so the 1-based index 8 is H, 9 is J, and 25 is the last
    // letter, Z; anything outside 1 to 25 gives '?'.
    EXPECT_EQ(std::string(rules::column_letters), "ABCDEFGHJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(rules::column_letter(8), 'H');
    EXPECT_EQ(rules::column_letter(9), 'J');
    EXPECT_EQ(rules::column_letter(25), 'Z');
    EXPECT_EQ(rules::column_letter(0), '?');
    EXPECT_EQ(rules::column_letter(26), '?');
}

TEST(Coordinates, GtpVerticesOffTheBoardAreNone) {
    EXPECT_EQ(rules::gtp_vertex({10, 1}, 9), "");
    EXPECT_EQ(rules::gtp_vertex({1, 20}, 19), "");
    EXPECT_EQ(rules::gtp_vertex({26, 1}, 25), "");
    EXPECT_EQ(rules::gtp_vertex({-1, 3}, 19), "");
    // Size 26 fails for want of a letter even at A1.
    EXPECT_EQ(rules::gtp_vertex({1, 1}, 26), "");                    // no letter for column 26
    EXPECT_EQ(rules::parse_gtp_vertex("q16", 19), (Point{16, 16}));  // engines may write lower case
    EXPECT_EQ(rules::parse_gtp_vertex("PASS", 19), Point{});
    struct Case {
        const char* text;
        int size;
    } refused[] = {{"I5", 19},  {"A0", 19},     {"K1", 9},   {"A10", 9},  {"J20", 19},
                   {"T0", 19},  {"", 19},       {"D", 19},   {"D4x", 19}, {"4D", 19},
                   {"A01", 19}, {"resign", 19}, {"Z26", 25}, {"T19", 18}};
    // Refused are the letter I, row 0, K on 9 lines (the tenth column), rows past the size,
    // leading zeros, missing parts and trailing text.
    for (const Case& c : refused) EXPECT_FALSE(rules::parse_gtp_vertex(c.text, c.size)) << c.text;
}

// On 9 lines 'j' is the tenth letter, so "ja" and "aj" fall off the board.
TEST(Coordinates, SgfLettersOffTheBoardAreNone) {
    for (const char* text : {"ja", "aj", "", "a", "abc", "a1", "1a", "[a"})
        EXPECT_FALSE(rules::parse_sgf_point(text, 9)) << text;
    // Past z come the capitals (boards beyond 26 lines).
    EXPECT_EQ(rules::sgf_coordinate('z'), 25);
    // sgf_coordinate is 0-based: 'a' to 'z' are 0 to 25 and 'A' to 'Z' are 26 to 51. "AD" on 30
    // lines is column 26+1 = 27 and row 30-29 = 1.
    EXPECT_EQ(rules::sgf_coordinate('A'), 26);
    EXPECT_EQ(rules::sgf_coordinate('Z'), 51);
    EXPECT_EQ(rules::sgf_coordinate('-'), -1);
    EXPECT_EQ(rules::sgf_point({27, 1}, 30), "AD");
    EXPECT_EQ(rules::parse_sgf_point("AD", 30), (Point{27, 1}));
}

// GMP numbers run 1 to n*n, row by row from the lower left, so n+1 starts the second row.
TEST(Coordinates, GmpPointNumbersEndAtTheLastPoint) {
    for (int n : {2, 9, 13, 19, 22}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rules::parse_gmp_point(n * n, n), (Point{n, n}));  // the last point
        EXPECT_EQ(rules::parse_gmp_point(1, n), (Point{1, 1}));
        EXPECT_EQ(rules::parse_gmp_point(n, n), (Point{n, 1}));  // the end of the first row
        EXPECT_EQ(rules::parse_gmp_point(n + 1, n), (Point{1, 2}));
        EXPECT_FALSE(rules::parse_gmp_point(n * n + 1, n));  // one past it: off the board
        EXPECT_FALSE(rules::parse_gmp_point(-1, n));
    }
}

}  // namespace
