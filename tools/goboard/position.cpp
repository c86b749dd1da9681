#include "position.h"

namespace goboard {

bool replay(const Record& record, Position& position, Problem& problem) {
    position = Position(record.size);
    position.komi = record.komi;
    position.handicap = record.handicap;
    position.result = record.result;
    bool stated_turn = false;  // a PL after the last move decides the turn
    bool black_setup = false, white_setup = false;
    for (const Event& e : record.events) {
        switch (e.kind) {
            case Event::Kind::setup:
                position.board.set(e.point, e.colour);
                black_setup |= e.colour == Colour::black;
                white_setup |= e.colour == Colour::white;
                break;
            case Event::Kind::to_play:
                position.to_play = e.colour;
                stated_turn = true;
                break;
            case Event::Kind::move: {
                ++position.moves;
                position.passes = e.point.pass() ? position.passes + 1 : 0;
                if (e.point.pass()) {
                    position.board.pass();
                } else {
                    Board::Refusal refusal = position.board.play(e.colour, e.point);
                    if (refusal != Board::Refusal::none) {
                        problem = {e.place, std::string(colour_name(e.colour)) + "'s move " +
                                                std::to_string(position.moves) + " at " +
                                                std::to_string(e.point.x) + "," +
                                                std::to_string(e.point.y) + " (" +
                                                point_name(e.point) +
                                                ") is illegal: " + refusal_text(refusal)};
                        return false;
                    }
                }
                position.last_colour = e.colour;
                position.last = e.point;
                position.to_play = other(e.colour);
                stated_turn = false;
                break;
            }
        }
    }
    // No move and no PL: White starts after Black's handicap stones.
    if (position.moves == 0 && !stated_turn && black_setup && !white_setup && record.handicap >= 2)
        position.to_play = Colour::white;
    return true;
}

}  // namespace goboard
