// SPDX-License-Identifier: MIT
// The pure part of goboard: SGF records read, replayed under the rules and
// drawn as plain text, compared with golden boards; and the faults of
// records, each reported with its place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "charset.h"
#include "load.h"
#include "picture.h"
#include "position.h"
#include "safe_text.h"
#include "sgf_reader.h"
#include "svg_board.h"
#include "text_board.h"

namespace {

using namespace goboard;

// The plain picture of `sgf`, or the problem line when it does not read.
std::string drawn(const std::string& sgf, const TextStyle& style = TextStyle{}) {
    Record record;
    Problem problem;
    Position position;
    if (!read_sgf(sgf, record, problem) || !replay(record, position, problem))
        return problem_line("t.sgf", problem);
    return draw_text(position, "t.sgf", style);
}

Position position_of(const std::string& sgf) {
    Record record;
    Problem problem;
    Position position;
    EXPECT_TRUE(read_sgf(sgf, record, problem) && replay(record, position, problem))
        << problem.what;
    return position;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Golden {
    const char* name;
    const char* sgf;
    const char* board;  // begins with a newline, for readability
};

// Captures of one stone, of a group, on the edge and in the corner; a ko
// taken, then retaken after a move elsewhere; the last move marked at either
// edge; set-up stones (with a compressed point list), turn, komi and
// handicap; passes (empty and "tt") on 19x19; the record exactly as the
// library writes it; and a record with variations, where the first branch is
// the game.
const Golden goldens[] = {
    {"single", "(;SZ[9];B[de];W[ee];B[fe];W[aa];B[ed];W[ba];B[ef])",
     R"(
t.sgf  9x9
move 7: Black 5,4 (E4)
  1 2 3 4 5 6 7 8 9
9 O O . . . . . . . 9
8 . . . . . . . . . 8
7 . . + . . . + . . 7
6 . . . . X . . . . 6
5 . . . X + X . . . 5
4 . . . .(X). . . . 4
3 . . + . . . + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 1, White 0    White to play
)"},
    {"group", "(;SZ[9];B[de];W[ee];B[fe];W[ef];B[df];W[aa];B[ff];W[ba];B[ed];W[ca];B[eg])",
     R"(
t.sgf  9x9
move 11: Black 5,3 (E3)
  1 2 3 4 5 6 7 8 9
9 O O O . . . . . . 9
8 . . . . . . . . . 8
7 . . + . . . + . . 7
6 . . . . X . . . . 6
5 . . . X + X . . . 5
4 . . . X . X . . . 4
3 . . + .(X). + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 2, White 0    White to play
)"},
    {"edge", "(;SZ[9];B[di];W[ei];B[fi];W[aa];B[eh])",
     R"(
t.sgf  9x9
move 5: Black 5,2 (E2)
  1 2 3 4 5 6 7 8 9
9 O . . . . . . . . 9
8 . . . . . . . . . 8
7 . . + . . . + . . 7
6 . . . . . . . . . 6
5 . . . . + . . . . 5
4 . . . . . . . . . 4
3 . . + . . . + . . 3
2 . . . .(X). . . . 2
1 . . . X . X . . . 1
  A B C D E F G H J
taken: Black 1, White 0    White to play
)"},
    {"corner", "(;SZ[9];B[hi];W[ii];B[ih])",
     R"(
t.sgf  9x9
move 3: Black 9,2 (J2)
  1 2 3 4 5 6 7 8 9
9 . . . . . . . . . 9
8 . . . . . . . . . 8
7 . . + . . . + . . 7
6 . . . . . . . . . 6
5 . . . . + . . . . 5
4 . . . . . . . . . 4
3 . . + . . . + . . 3
2 . . . . . . . .(X)2
1 . . . . . . . X . 1
  A B C D E F G H J
taken: Black 1, White 0    White to play
)"},
    {"ko", "(;SZ[9];B[de];W[fd];B[ed];W[ff];B[ef];W[ge];B[aa];W[ee];B[fe];W[ia];B[ib];W[ee])",
     R"(
t.sgf  9x9
move 12: White 5,5 (E5)
  1 2 3 4 5 6 7 8 9
9 X . . . . . . . O 9
8 . . . . . . . . X 8
7 . . + . . . + . . 7
6 . . . . X O . . . 6
5 . . . X(O). O . . 5
4 . . . . X O . . . 4
3 . . + . . . + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 1, White 1    Black to play
)"},
    {"leftmark", "(;SZ[9];B[aa];W[ab];B[ac];W[ba];B[bb];W[aa])",
     R"(
t.sgf  9x9
move 6: White 1,9 (A9)
  1 2 3 4 5 6 7 8 9
9(O)O . . . . . . . 9
8 O X . . . . . . . 8
7 X . + . . . + . . 7
6 . . . . . . . . . 6
5 . . . . + . . . . 5
4 . . . . . . . . . 4
3 . . + . . . + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 0, White 1    Black to play
)"},
    {"setup", "(;GM[1]FF[4]SZ[13]AB[dd][jj]AW[aa:bc]PL[W]KM[6.5]HA[2])",
     R"(
t.sgf  13x13, komi 6.5, handicap 2
no move yet
                     1 1 1 1
   1 2 3 4 5 6 7 8 9 0 1 2 3
13 O O . . . . . . . . . . . 13
12 O O . . . . . . . . . . . 12
11 O O . . . . . . . . . . . 11
10 . . . X . . . . . + . . . 10
 9 . . . . . . . . . . . . . 9
 8 . . . . . . . . . . . . . 8
 7 . . . . . . + . . . . . . 7
 6 . . . . . . . . . . . . . 6
 5 . . . . . . . . . . . . . 5
 4 . . . + . . . . . X . . . 4
 3 . . . . . . . . . . . . . 3
 2 . . . . . . . . . . . . . 2
 1 . . . . . . . . . . . . . 1
   A B C D E F G H J K L M N
taken: Black 0, White 0    White to play
)"},
    {"passes", "(;FF[4]SZ[19];B[pd];W[dp];B[];W[tt])",
     R"(
t.sgf  19x19
move 4: White passed
                     1 1 1 1 1 1 1 1 1 1
   1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9
19 . . . . . . . . . . . . . . . . . . . 19
18 . . . . . . . . . . . . . . . . . . . 18
17 . . . . . . . . . . . . . . . . . . . 17
16 . . . + . . . . . + . . . . . X . . . 16
15 . . . . . . . . . . . . . . . . . . . 15
14 . . . . . . . . . . . . . . . . . . . 14
13 . . . . . . . . . . . . . . . . . . . 13
12 . . . . . . . . . . . . . . . . . . . 12
11 . . . . . . . . . . . . . . . . . . . 11
10 . . . + . . . . . + . . . . . + . . . 10
 9 . . . . . . . . . . . . . . . . . . . 9
 8 . . . . . . . . . . . . . . . . . . . 8
 7 . . . . . . . . . . . . . . . . . . . 7
 6 . . . . . . . . . . . . . . . . . . . 6
 5 . . . . . . . . . . . . . . . . . . . 5
 4 . . . O . . . . . + . . . . . + . . . 4
 3 . . . . . . . . . . . . . . . . . . . 3
 2 . . . . . . . . . . . . . . . . . . . 2
 1 . . . . . . . . . . . . . . . . . . . 1
   A B C D E F G H J K L M N O P Q R S T
taken: Black 0, White 0    both passed: the game is over
)"},
    {"dazido", "(;GM[1]FF[4]CA[UTF-8]AP[dazido]SZ[9]RU[Japanese];B[ee];W[cg];B[])",
     R"(
t.sgf  9x9
move 3: Black passed
  1 2 3 4 5 6 7 8 9
9 . . . . . . . . . 9
8 . . . . . . . . . 8
7 . . + . . . + . . 7
6 . . . . . . . . . 6
5 . . . . X . . . . 5
4 . . . . . . . . . 4
3 . . O . . . + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 0, White 0    White to play
)"},
    {"variation", "(;SZ[9](;B[ee];W[dd](;B[cc])(;B[gg]))(;B[aa]))",
     R"(
t.sgf  9x9
move 3: Black 3,7 (C7)
  1 2 3 4 5 6 7 8 9
9 . . . . . . . . . 9
8 . . . . . . . . . 8
7 . .(X). . . + . . 7
6 . . . O . . . . . 6
5 . . . . X . . . . 5
4 . . . . . . . . . 4
3 . . + . . . + . . 3
2 . . . . . . . . . 2
1 . . . . . . . . . 1
  A B C D E F G H J
taken: Black 0, White 0    White to play
)"},
};

TEST(GoboardGolden, BoardsMatch) {
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(drawn(g.sgf), std::string(g.board).substr(1));
    }
}

TEST(GoboardGolden, StarPoints) {
    auto stars = [](int size) {
        std::string out;
        for (int y = size; y >= 1; --y)
            for (int x = 1; x <= size; ++x)
                if (star_point(size, {x, y})) out += point_name({x, y}) + " ";
        return out;
    };
    EXPECT_EQ(stars(9), "C7 G7 E5 C3 G3 ");
    EXPECT_EQ(stars(13), "D10 K10 G7 D4 K4 ");
    EXPECT_EQ(stars(19), "D16 K16 Q16 D10 K10 Q10 D4 K4 Q4 ");
    EXPECT_EQ(stars(5), "");
}

struct Fault {
    const char* sgf;
    const char* line;
};

// How the game stands below the board: whose turn, both passed, or the
// record's result (RE), which wins over the turn.
TEST(GoboardGolden, GameStateLine) {
    struct Case {
        const char* sgf;
        const char* state;
    };
    const Case cases[] = {
        {"(;SZ[9];B[ee])", "White to play"},
        {"(;SZ[9];B[ee];W[];B[])", "both passed: the game is over"},
        {"(;SZ[9];B[];W[];B[ee])", "White to play"},  // passes earlier end nothing
        {"(;SZ[9]RE[W+2.5];B[ee])", "White won by 2.5"},
        {"(;SZ[9]RE[B+R];B[ee])", "Black won by resignation"},
        {"(;SZ[9]RE[W+Time])", "White won on time"},
        {"(;SZ[9]RE[B+])", "Black won"},
        {"(;SZ[9]RE[0];B[];W[])", "a draw"},
        {"(;SZ[9]RE[Void])", "no result"},
        {"(;SZ[9]RE[?])", "result unknown"},
        {"(;SZ[9]RE[W+lots])", "result W+lots"},
        {"(;SZ[9]RE[\x1b[31mW+1])", "result ?[31mW+1"},  // no escape reaches the terminal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgf);
        std::vector<std::string> lines = lines_of(drawn(c.sgf));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("taken: Black 0, White 0    ") + c.state);
    }
}

// A picture taller than the pane leaves out what matters least; the move
// line is always the first line kept, and every board row shown is whole.
TEST(GoboardGolden, FitsTheLinesGiven) {
    // 19x19, the last move Black 16,4 (Q4); 25 lines in full.
    const std::string sgf = "(;SZ[19];B[dd];W[pp];B[pq])";
    struct Case {
        int lines;
        int height;         // of the picture
        const char* first;  // its first line
        int rows;           // board rows shown
        bool names;         // the letters below
    };
    const Case cases[] = {
        {0, 25, "t.sgf  19x19", 19, true},
        {25, 25, "t.sgf  19x19", 19, true},
        {24, 24, "move 3: Black 16,3 (Q3)", 19, true},
        {23, 23, "move 3: Black 16,3 (Q3)", 19, false},
        {22, 22, "move 3: Black 16,3 (Q3); White to play; taken: Black 0, White 0", 19, false},
        {12, 12, "move 3: Black 16,3 (Q3); White to play; taken: Black 0, White 0", 9, false},
        {2, 2, "move 3: Black 16,3 (Q3); White to play; taken: Black 0, White 0", 1, false},
        {1, 2, "move 3: Black 16,3 (Q3); White to play; taken: Black 0, White 0", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TextStyle style;
        style.max_lines = c.lines;
        std::vector<std::string> lines = lines_of(drawn(sgf, style));
        EXPECT_EQ(static_cast<int>(lines.size()), c.height);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        int rows = 0;
        bool mark = false;
        for (const std::string& line : lines) {
            if (line.size() == 2 + 2 * 19 + 1 + std::to_string(std::atoi(line.c_str())).size() &&
                std::atoi(line.c_str()) > 0)
                ++rows;
            mark |= line.find("(X)") != std::string::npos;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_TRUE(mark) << "the last move's row is among those shown";
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "   A B C D E F G H J K L M N O P Q R S T"),
            c.names ? 1 : 0);
    }
}

double luminance(Rgb c) {
    auto linear = [](std::uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Rgb a, Rgb b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Legibility of the colour view, from the palette table itself: both stones
// stand out from the board by 4.5:1 at every depth; the last move's brackets
// by 3:1 (a mark, not text); the grid is quieter than any stone.
TEST(GoboardColour, ContrastAtEveryDepth) {
    for (ColourDepth depth : {ColourDepth::basic, ColourDepth::c256, ColourDepth::direct}) {
        const Palette& p = palette_for(depth);
        SCOPED_TRACE(static_cast<int>(depth));
        EXPECT_EQ(p.depth, depth);
        EXPECT_GE(contrast(p.black.shown, p.board.shown), 4.5);
        EXPECT_GE(contrast(p.white.shown, p.board.shown), 4.5);
        EXPECT_GE(contrast(p.mark.shown, p.board.shown), 3.0);
        EXPECT_LT(contrast(p.grid.shown, p.board.shown), contrast(p.black.shown, p.board.shown));
        EXPECT_LT(contrast(p.grid.shown, p.board.shown), contrast(p.white.shown, p.board.shown));
        EXPECT_GE(contrast(p.grid.shown, p.board.shown), 1.5) << "the grid still shows";
        // Black is the darker stone.
        EXPECT_LT(luminance(p.black.shown), luminance(p.white.shown));
    }
}

// Every column of the colour picture is one character wide in every
// terminal: only ASCII and U+25C9 (not of ambiguous East Asian width), so
// the labels stay over their columns with xterm -cjk_width too.
TEST(GoboardColour, OnlyGlyphsOfOneWidthEverywhere) {
    TextStyle style;
    style.colours = ColourDepth::direct;
    style.unicode = true;
    std::string text = drawn("(;SZ[19];B[dd];W[pp];B[pq])", style);
    std::string glyphs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {
            i = text.find('m', i);
            continue;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) continue;
        ASSERT_EQ(text.compare(i, 3, "\u25c9"), 0) << text.substr(i, 3);
        i += 2;
        glyphs += "o";
    }
    EXPECT_EQ(glyphs, "ooo");
    // The last move between brackets, of the mark colour.
    EXPECT_NE(text.find(std::string("\x1b[1m\x1b[") + palette_for(ColourDepth::direct).mark.sgr +
                        "m(\x1b[22m"),
              std::string::npos);
}

TEST(GoboardSafeText, ControlBytesAndBadUtf8) {
    struct Case {
        const char* raw;
        const char* terminal;
        const char* xml;
    };
    const Case cases[] = {
        {"game.sgf", "game.sgf", "game.sgf"},
        {"a\x1b[2Jb\n\x07", "a?[2Jb??", "a\x1b[2Jb\n\x07"},
        {"\x9b"
         "31m",
         "?31m",
         "\xef\xbf\xbd"
         "31m"},  // C1 as a lone byte
        {"\xc2\x9b"
         "31m",
         "?31m",
         "\xc2\x9b"
         "31m"},  // C1 as UTF-8
        {"caf\xc3\xa9 \xe8\xa1\xa8", "caf\xc3\xa9 \xe8\xa1\xa8", "caf\xc3\xa9 \xe8\xa1\xa8"},
        {"latin \xe9t\xe9", "latin \xe9t\xe9", "latin \xef\xbf\xbdt\xef\xbf\xbd"},
        {"\xc0\xaf \xed\xa0\x80 \xe8\xa1", "\xc0\xaf \xed\xa0? \xe8\xa1",
         "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd"},
        {"\x7f", "?", "\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(terminal_safe(c.raw), c.terminal);
        EXPECT_EQ(valid_utf8(c.raw), c.xml);
    }
}

// Each fault names the byte (and the node, once inside one) where it stands.
const Fault faults[] = {
    {"", "t.sgf: byte 0: not an SGF game record (no \"(;\" in it)"},
    {"hello, world\n", "t.sgf: byte 0: not an SGF game record (no \"(;\" in it)"},
    {"(;SZ[9];B[ee]", "t.sgf: byte 13: the record ends before its last ')' (cut short?)"},
    {"(;SZ[9];B[ee", "t.sgf: node 1 (byte 9): the value of B is never closed by ']'"},
    {"(;SZ[9];B[ee]x)", "t.sgf: node 1 (byte 13): a property name without capital letters"},
    {"(;SZ[9];B[ee]%)", "t.sgf: byte 13: unexpected '%' where a node or '(' or ')' belongs"},
    {"(;SZ[9];B)", "t.sgf: node 1 (byte 9): property B has no value"},
    {"(;SZ[9];B",
     "t.sgf: node 1 (byte 8): the record ends at property B, before its value (cut short?)"},
    {"(;SZ[9];B[ee]K \n",
     "t.sgf: node 1 (byte 13): the record ends at property K, before its value (cut short?)"},
    {"(;GM[2]SZ[9])", "t.sgf: node 0 (byte 4): GM[2]: not a game of Go (GM[1])"},
    {"(;SZ[26])", "t.sgf: node 0 (byte 4): SZ[26]: boards of 2 to 25 lines are drawn"},
    {"(;SZ[9:13])", "t.sgf: node 0 (byte 4): SZ[9:13]: only square boards are drawn"},
    {"(;SZ[nine])", "t.sgf: node 0 (byte 4): SZ[nine]: not a board size"},
    {"(;SZ[\x01\n9])", "t.sgf: node 0 (byte 4): SZ[\\x01\\x0a9]: not a board size"},
    {"(;SZ[9];B[jj])", "t.sgf: node 1 (byte 9): [jj] is off the 9x9 board"},
    {"(;SZ[9];B[e5])", "t.sgf: node 1 (byte 9): [e5] is not a point (two letters, as [dd])"},
    {"(;SZ[9];B[ee]W[dd])", "t.sgf: node 1 (byte 13): two moves in one node"},
    {"(;SZ[9]PL[X])", "t.sgf: node 0 (byte 9): PL[X]: not B or W"},
    {"(;SZ[9];B[ba];W[ba])",
     "t.sgf: node 2 (byte 15): White's move 2 at 2,9 (B9) is illegal: "
     "point already occupied"},
    {"(;SZ[9];B[ba];W[ii];B[ab];W[aa])",
     "t.sgf: node 4 (byte 27): White's move 4 at 1,9 (A9) is illegal: suicide"},
    {"(;SZ[9];B[de];W[fd];B[ed];W[ff];B[ef];W[ge];B[aa];W[ee];B[fe];W[ee])",
     "t.sgf: node 10 (byte 63): White's move 10 at 5,5 (E5) is illegal: retakes a ko at once"},
};

TEST(GoboardFaults, EachNamesItsPlace) {
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.sgf);
        EXPECT_EQ(drawn(f.sgf), f.line);
    }
}

// What changes no stone does not refuse the record: a komi or handicap that
// is no number is left out with one warning, and the board is drawn.
TEST(GoboardReader, HarmlessPropertiesWarnAndTheBoardIsDrawn) {
    struct Case {
        const char* sgf;
        const char* komi;
        int handicap;
        const char* warning;  // as problem_line() gives it
    } cases[] = {
        {"(;SZ[9]KM[];B[ee])", "", 0, "t.sgf: node 0 (byte 9): KM[]: not a number; no komi shown"},
        {"(;SZ[9]KM[6,5];B[ee])", "6.5", 0, "t.sgf: node 0 (byte 9): KM[6,5]: read as 6.5"},
        {"(;SZ[9]KM[six];B[ee])", "", 0,
         "t.sgf: node 0 (byte 9): KM[six]: not a number; no komi shown"},
        {"(;SZ[9]KM[inf];B[ee])", "", 0,
         "t.sgf: node 0 (byte 9): KM[inf]: not a number; no komi shown"},
        {"(;SZ[9]HA[];B[ee])", "", 0,
         "t.sgf: node 0 (byte 9): HA[]: not a number; no handicap shown"},
        {"(;SZ[9]HA[two]KM[ 0.5 ];B[ee])", "0.5", 0,
         "t.sgf: node 0 (byte 9): HA[two]: not a number; no handicap shown"},
        {"(;SZ[9]KM[-7.5]HA[3];B[ee])", "-7.5", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgf);
        Position position;
        Problem problem;
        ASSERT_TRUE(read_position(c.sgf, position, problem)) << problem.what;
        EXPECT_EQ(position.board.at({5, 5}), Colour::black);
        EXPECT_EQ(position.komi, c.komi);
        EXPECT_EQ(position.handicap, c.handicap);
        if (c.warning) {
            ASSERT_EQ(position.warnings.size(), 1u);
            EXPECT_EQ(problem_line("t.sgf", position.warnings.front()), c.warning);
        } else {
            EXPECT_TRUE(position.warnings.empty());
        }
    }
}

// The result, komi and handicap of the root reach the position.
TEST(GoboardReader, TheRootGivesResultKomiAndHandicap) {
    Position position;
    Problem problem;
    ASSERT_TRUE(read_position("(;SZ[9]KM[6.5]HA[2]RE[W+2.5];B[ee];W[];B[])", position, problem));
    EXPECT_EQ(position.result, "W+2.5");
    EXPECT_EQ(position.komi, "6.5");
    EXPECT_EQ(position.handicap, 2);
    EXPECT_EQ(position.moves, 3);
}

// A record in the encoding its CA[] declares is read as that encoding: in
// Shift_JIS and GBK the second byte of a character may be '\\' or ']', which
// would otherwise end a comment early or swallow Black's move. An encoding
// not read is refused, never shown as a wrong board.
TEST(GoboardReader, TheDeclaredEncodingIsHonoured) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // nullptr: Black's move at E5 is on the board
    } cases[] = {
        {"Shift_JIS 表", std::string("(;CA[Shift_JIS]SZ[9]C[") + "\x95\x5c" + "];B[ee])", nullptr},
        {"SJIS ソ, CA after", std::string("(;C[") + "\x83\x5c" + "]CA[SJIS]SZ[9];B[ee])", nullptr},
        {"Shift_JIS ']'", std::string("(;CA[shift_jis]SZ[9]C[") + "\x81\x5d" + "];B[ee])", nullptr},
        {"GBK 乗", std::string("(;CA[GBK]SZ[9]C[") + "\x81\x5c" + "];B[ee])", nullptr},
        {"GB2312 中", std::string("(;CA[gb2312]SZ[9]C[") + "\xd6\xd0" + "];B[ee])", nullptr},
        {"EUC-JP 表", std::string("(;CA[EUC-JP]SZ[9]C[") + "\xc9\xbd" + "];B[ee])", nullptr},
        {"EUC-KR 한", std::string("(;CA[EUC-KR]SZ[9]C[") + "\xc7\xd1" + "];B[ee])", nullptr},
        {"ISO-8859-1 é", std::string("(;CA[ISO-8859-1]SZ[9]C[caf") + "\xe9" + "];B[ee])", nullptr},
        {"UTF-8 表", "(;CA[UTF-8]SZ[9]C[表];B[ee])", nullptr},
        {"KOI8-R", "(;CA[KOI8-R]SZ[9];B[ee])",
         "CA[KOI8-R]: an encoding goboard does not read (it reads UTF-8, Shift_JIS, EUC-JP, "
         "GB2312/GBK, EUC-KR and ISO-8859-1)"},
        {"not Shift_JIS", std::string("(;CA[Shift_JIS]SZ[9]C[") + "\xff\xff" + "];B[ee])",
         "byte 22: not valid Shift_JIS (the record declares CA[Shift_JIS])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        std::string error;
        const bool converted = record_to_utf8(text, error);
        if (c.error) {
            EXPECT_FALSE(converted);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(converted) << error;
        Position position;
        Problem problem;
        ASSERT_TRUE(read_position(text, position, problem)) << problem.what;
        EXPECT_EQ(position.board.at({5, 5}), Colour::black);
        EXPECT_EQ(position.moves, 1);
    }
}

// Several syntaxes an ordinary SGF file has: text before the record, white
// space everywhere, escaped brackets in a comment, old long property names,
// a second game after the first.
TEST(GoboardReader, OrdinaryFilesRead) {
    const char* sgf =
        "saved by hand\n(\n ; GM [1] SZ[9] C[a [comment\\] with ; and ( in it]\n"
        " ;\tB [ee]\n ;AddWhite[aa][bb];White[dd])\n(;SZ[5];B[aa])";
    Record record;
    Problem problem;
    Position position;
    ASSERT_TRUE(read_sgf(sgf, record, problem)) << problem.what;
    ASSERT_TRUE(replay(record, position, problem)) << problem.what;
    EXPECT_EQ(record.size, 9);
    EXPECT_EQ(position.board.at({5, 5}), Colour::black);
    EXPECT_EQ(position.board.at({1, 9}), Colour::white);
    EXPECT_EQ(position.board.at({2, 8}), Colour::white);
    EXPECT_EQ(position.board.at({4, 6}), Colour::white);
    EXPECT_EQ(position.moves, 2);
    EXPECT_EQ(position.to_play, Colour::black);
}

// Set-up stones replace what stands on their point and capture nothing; AE
// empties a point.
TEST(GoboardReader, SetupIsNotPlay) {
    Record record;
    Problem problem;
    Position position;
    ASSERT_TRUE(read_sgf("(;SZ[9]AB[ba][ab]AW[aa];AE[ab]AW[ba])", record, problem));
    ASSERT_TRUE(replay(record, position, problem));
    EXPECT_EQ(position.board.at({1, 9}), Colour::white);  // no liberty, still there
    EXPECT_EQ(position.board.at({1, 8}), Colour::none);
    EXPECT_EQ(position.board.at({2, 9}), Colour::white);
    EXPECT_EQ(position.board.taken_by(Colour::black), 0);
    EXPECT_EQ(position.moves, 0);
}

// White's retake at 1,1 is a snapback, not a ko: it replays and takes two.
TEST(GoboardReader, ASnapbackReplays) {
    Record record;
    Problem problem;
    Position position;
    ASSERT_TRUE(
        read_sgf("(;SZ[9];W[ai];B[ah];B[ci];W[bh];W[ch];W[di];B[bi];W[ai])", record, problem));
    ASSERT_TRUE(replay(record, position, problem)) << problem.what;
    EXPECT_EQ(position.board.at({1, 1}), Colour::white);
    EXPECT_EQ(position.board.taken_by(Colour::white), 2);
    EXPECT_EQ(position.board.taken_by(Colour::black), 1);
}

TEST(GoboardSvg, StonesAndMarkWhereTheGeometrySays) {
    Record record;
    Problem problem;
    Position position;
    ASSERT_TRUE(read_sgf("(;SZ[9];B[ee];W[cg])", record, problem));
    ASSERT_TRUE(replay(record, position, problem));
    std::string svg = draw_svg(position, "a<b>&\"c\"");
    SvgGeometry g(9);
    EXPECT_NE(svg.find("<circle cx=\"" + std::to_string(g.cx(5)) + "\" cy=\"" +
                       std::to_string(g.cy(5)) + "\" r=\"" + std::to_string(g.stone_radius()) +
                       "\" fill=\"" + svg_black_colour + "\""),
              std::string::npos);
    EXPECT_NE(svg.find("<title>a&lt;b&gt;&amp;&quot;c&quot;</title>"), std::string::npos);
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// The caption: size, komi and handicap as the text shows them, the move,
// the stones taken and how the game stands; on any board, inside the
// picture (8.5 pixels a character at most). A title that is not UTF-8 is
// made so: the picture stays XML.
TEST(GoboardSvg, CaptionFitsAndSaysWhatTheTextSays) {
    struct Case {
        const char* sgf;
        std::vector<std::string> caption;
    };
    const Case cases[] = {
        {"(;SZ[9]KM[6.5]HA[2]AB[cc][gg];W[ee])",
         {"9x9, komi 6.5, handicap 2", "move 1: White 5,5 (E5)", "taken: Black 0, White 0",
          "Black to play"}},
        {"(;SZ[2];B[aa];W[];B[])",
         {"2x2", "move 3: Black passed", "taken: Black 0, White 0",
          "both passed: the game is over"}},
        {"(;SZ[6]KM[0.5]RE[W+R];B[aa];W[ff])",
         {"6x6, komi 0.5", "move 2: White 6,1 (F1)", "taken: Black 0, White 0",
          "White won by resignation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgf);
        std::string svg = draw_svg(position_of(c.sgf), "caf\xe9.sgf");
        int width = std::atoi(svg.c_str() + svg.find("width=\"") + 7);
        for (const std::string& line : c.caption) {
            std::size_t at = svg.find(">" + line + "</text>");
            ASSERT_NE(at, std::string::npos) << line << "\n" << svg;
            std::size_t x = svg.rfind("<text x=\"", at);
            int left = std::atoi(svg.c_str() + x + 9);
            EXPECT_LE(left + static_cast<int>(line.size()) * 17 / 2, width) << line;
        }
        EXPECT_NE(svg.find("<title>caf\xef\xbf\xbd.sgf</title>"), std::string::npos);
        // The board lies within the picture.
        SvgGeometry g(position_of(c.sgf).board.size());
        EXPECT_LE(g.board_width(), width);
    }
}

// --follow's picture while writers save in two steps: a reading that fails
// shows nothing new until settle_ms after the first failure, and nothing at
// all if a good reading comes first. The time is given, not waited for.
TEST(GoboardPicture, FailuresWaitForTheWriter) {
    char folder[] = "/tmp/goboard-picture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/g.sgf";
    auto write = [&](const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
    const std::int64_t settle = Picture::settle_ms;

    Picture picture(path, TextStyle{});
    picture.start(0);
    EXPECT_EQ(picture.text(), "waiting for " + path + "\n");
    write("(;SZ[9];B[ee])");
    picture.changed(10);
    const std::string good = picture.text();
    EXPECT_NE(good.find("move 1: Black 5,5"), std::string::npos);
    EXPECT_EQ(picture.deadline_ms(), -1);

    // Emptied, then written: the emptied file is never shown.
    write("");
    picture.changed(100);
    EXPECT_EQ(picture.text(), good);
    EXPECT_EQ(picture.deadline_ms(), 100 + settle);
    write("(;SZ[9];B[ee];W[cc])");
    picture.changed(101);
    EXPECT_NE(picture.text().find("move 2: White 3,7"), std::string::npos);
    EXPECT_EQ(picture.deadline_ms(), -1);

    // Broken and staying broken: shown once the time is up, not before,
    // and a second failure within the wait does not put it off.
    write("(;SZ[9];B[ee];W[ee])");
    picture.changed(200);
    picture.changed(200 + settle - 1);
    picture.tick(200 + settle - 1);
    EXPECT_EQ(picture.text().find("illegal"), std::string::npos);
    picture.tick(200 + settle);
    EXPECT_NE(picture.text().find("move 2: White 3,7"), std::string::npos) << "the last good board";
    EXPECT_NE(picture.text().find("is illegal: point already occupied"), std::string::npos);

    // Moved aside, then a new file in its place (tail -F): the board stays,
    // a note says the file is gone, and the new file is drawn.
    ASSERT_EQ(std::rename(path.c_str(), (path + "~").c_str()), 0);
    picture.changed(1000);
    picture.tick(1000 + settle);
    EXPECT_NE(picture.text().find("g.sgf is gone; waiting for it to come back"), std::string::npos);
    EXPECT_NE(picture.text().find("move 2: White 3,7"), std::string::npos);
    write("(;SZ[9];B[aa])");
    picture.changed(2000);
    EXPECT_NE(picture.text().find("move 1: Black 1,9"), std::string::npos);
    EXPECT_EQ(picture.text().find("gone"), std::string::npos);

    // The game's program ends: said below the board, which fits with it.
    picture.game_ended();
    std::vector<std::string> lines = lines_of(picture.text(12));
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.back(), "the game has ended (its program is gone); q closes this");

    // --new: the last game's record is not drawn until it is written again.
    Picture fresh(path, TextStyle{}, true);
    fresh.start(0);
    EXPECT_EQ(fresh.text(), "waiting for the new game in " + path + "\n");
    write("(;SZ[9])");
    fresh.changed(5);
    EXPECT_NE(fresh.text().find("no move yet"), std::string::npos);

    std::remove(path.c_str());
    std::remove((path + "~").c_str());
    rmdir(folder);
}

}  // namespace
