// SPDX-License-Identifier: MIT
// The SGF writer: one game's main line as the text of an SGF file (FF[4],
// UTF-8). goboard's reader (sgf_reader.h) reads back every record written
// here; the tests hold the two together.
#ifndef RULES_SGF_WRITER_H
#define RULES_SGF_WRITER_H

#include <string>
#include <vector>

#include "go_board.h"

namespace rules {

struct GameMove {
    Colour colour = Colour::black;
    Point point;  // 0,0: a pass
};

struct GameText {
    int size = 19;
    std::string application;  // AP[]: the program that wrote it; "" leaves it out
    std::string ruleset;      // RU[]; "" leaves it out
    std::string komi;         // KM[] as given ("6.5"); "" leaves it out
    std::string result;       // RE[] ("B+R"); "" leaves it out
    std::vector<GameMove> moves;
};

// "(;GM[1]FF[4]CA[UTF-8]AP[..]SZ[n]RU[..]KM[..]RE[..];B[dd];W[])\n".
std::string write_sgf(const GameText& game);

}  // namespace rules

#endif
