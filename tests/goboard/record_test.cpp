// The pure part of goboard: SGF records read, replayed under the rules and
// drawn as plain text, compared with golden boards; and the faults of
// records, each reported with its place.
#include <gtest/gtest.h>

#include <string>

#include "charset.h"
#include "load.h"
#include "position.h"
#include "sgf_reader.h"
#include "svg_board.h"
#include "text_board.h"

namespace {

using namespace goboard;

// The plain picture of `sgf`, or the problem line when it does not read.
std::string drawn(const std::string& sgf) {
    Record record;
    Problem problem;
    Position position;
    if (!read_sgf(sgf, record, problem) || !replay(record, position, problem))
        return problem_line("t.sgf", problem);
    return draw_text(position, "t.sgf", TextStyle{});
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
    1  2  3  4  5  6  7  8  9 10 11 12 13
13  O  O  .  .  .  .  .  .  .  .  .  .  .  13
12  O  O  .  .  .  .  .  .  .  .  .  .  .  12
11  O  O  .  .  .  .  .  .  .  .  .  .  .  11
10  .  .  .  X  .  .  .  .  .  +  .  .  .  10
 9  .  .  .  .  .  .  .  .  .  .  .  .  .  9
 8  .  .  .  .  .  .  .  .  .  .  .  .  .  8
 7  .  .  .  .  .  .  +  .  .  .  .  .  .  7
 6  .  .  .  .  .  .  .  .  .  .  .  .  .  6
 5  .  .  .  .  .  .  .  .  .  .  .  .  .  5
 4  .  .  .  +  .  .  .  .  .  X  .  .  .  4
 3  .  .  .  .  .  .  .  .  .  .  .  .  .  3
 2  .  .  .  .  .  .  .  .  .  .  .  .  .  2
 1  .  .  .  .  .  .  .  .  .  .  .  .  .  1
    A  B  C  D  E  F  G  H  J  K  L  M  N
taken: Black 0, White 0    White to play
)"},
    {"passes", "(;FF[4]SZ[19];B[pd];W[dp];B[];W[tt])",
     R"(
t.sgf  19x19
move 4: White passed
    1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19
19  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  19
18  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  18
17  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  17
16  .  .  .  +  .  .  .  .  .  +  .  .  .  .  .  X  .  .  .  16
15  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  15
14  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  14
13  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  13
12  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  12
11  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  11
10  .  .  .  +  .  .  .  .  .  +  .  .  .  .  .  +  .  .  .  10
 9  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  9
 8  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  8
 7  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  7
 6  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  6
 5  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  5
 4  .  .  .  O  .  .  .  .  .  +  .  .  .  .  .  +  .  .  .  4
 3  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  3
 2  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  2
 1  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  1
    A  B  C  D  E  F  G  H  J  K  L  M  N  O  P  Q  R  S  T
taken: Black 0, White 0    Black to play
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

}  // namespace
