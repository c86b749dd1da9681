// SPDX-License-Identifier: MIT
#include "sgf_writer.h"

#include "coordinates.h"

namespace rules {

namespace {

// A property with one value, its ']' and '\' escaped; nothing when empty.
std::string property(const char* name, const std::string& value) {
    // An empty value gives no property at all, so an empty AP, RU, KM or RE is left out rather
    // than written as "AP[]".
    if (value.empty()) return "";
    std::string text = std::string(name) + "[";
    for (char c : value) {
        // Only ']' and '\' need escaping inside a value: "a]b" is written as "[a\]b]", and the
        // reader takes it back as "a]b".
        if (c == ']' || c == '\\') text += '\\';
        text += c;
    }
    return text + "]";
}

}  // namespace

std::string write_sgf(const GameText& game) {
    std::string text = "(;GM[1]FF[4]CA[UTF-8]" + property("AP", game.application) + "SZ[" +
                       std::to_string(game.size) + "]" + property("RU", game.ruleset) +
                       property("KM", game.komi) + property("RE", game.result);
    // Six bytes per move, as ";B[dd]", are reserved so that the loop appends without regrowing.
    text.reserve(text.size() + game.moves.size() * 6 + 3);
    for (const GameMove& move : game.moves) {
        // Any colour but white is written as a black move.
        text += move.colour == Colour::white ? ";W[" : ";B[";
        text += sgf_point(move.point, game.size);
        text += ']';
    }
    return text + ")\n";
}

}  // namespace rules
