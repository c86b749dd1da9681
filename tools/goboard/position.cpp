// SPDX-License-Identifier: MIT
// The replay of a record, event by event, under the rules of the board.
#include "position.h"

namespace goboard {

namespace {

// Receives the record's events in order, from read_sgf while it parses or from replay()
// afterwards, and applies them to one Position.
class Replay : public rules::EventSink {
  public:
    explicit Replay(Position& position) : position_(position) {}

    bool take(const Record& record, const Event& e, Problem& problem) override {
        // The position is built at the first event from record.size as it stands then, so set-up
        // stones and moves land on a board of that size.
        if (!started_) start(record);
        switch (e.kind) {
            case Event::Kind::setup:
                position_.board.set(e.point, e.colour);
                black_setup_ |= e.colour == Colour::black;
                white_setup_ |= e.colour == Colour::white;
                break;
            case Event::Kind::to_play:
                position_.to_play = e.colour;
                stated_turn_ = true;
                break;
            case Event::Kind::move: {
                ++position_.moves;
                // passes counts consecutive passes: pass, pass gives 2, and any later move resets
                // it to 0. A pass also counts as a move.
                position_.passes = e.point.pass() ? position_.passes + 1 : 0;
                const rules::MoveCheck check = position_.board.play(e.colour, e.point);
                // Before this check the move has already been counted, so moves is the number
                // shown in the message. Returning false stops the replay with the position half
                // replayed.
                if (check != rules::MoveCheck::legal) {
                    problem = {e.place, std::string(colour_name(e.colour)) + "'s move " +
                                            std::to_string(position_.moves) + " at " +
                                            std::to_string(e.point.x) + "," +
                                            std::to_string(e.point.y) + " (" + point_name(e.point) +
                                            ") is illegal: " + rules::move_check_text(check)};
                    return false;
                }
                position_.last_colour = e.colour;
                position_.last = e.point;
                position_.to_play = rules::opponent(e.colour);
                // A PL before this move no longer decides the turn; only a PL after the last move
                // does.
                stated_turn_ = false;
                break;
            }
        }
        return true;
    }

    // After the last event: what the root says, and whose turn it is.
    void finish(const Record& record) {
        // A record with no events still gets an empty board of its size.
        if (!started_) start(record);
        position_.komi = record.komi;
        position_.handicap = record.handicap;
        position_.result = record.result;
        position_.warnings = record.warnings;
        // No move and no PL: White starts after Black's handicap stones.
        if (position_.moves == 0 && !stated_turn_ && black_setup_ && !white_setup_ &&
            record.handicap >= 2)
            position_.to_play = Colour::white;
    }

  private:
    void start(const Record& record) {
        // Replaces whatever the caller's Position held.
        position_ = Position(record.size);
        started_ = true;
    }

    Position& position_;
    bool started_ = false;
    bool stated_turn_ = false;  // a PL after the last move decides the turn
    bool black_setup_ = false, white_setup_ = false;
};

}  // namespace

// The first illegal move stops the replay, and finish is then skipped, so the root's komi, result
// and warnings are not copied.
bool replay(const Record& record, Position& position, Problem& problem) {
    Replay replay(position);
    for (const Event& e : record.events) {
        if (!replay.take(record, e, problem)) return false;
    }
    replay.finish(record);
    return true;
}

bool read_position(std::string_view text, Position& position, Problem& problem) {
    Record record;
    Replay replay(position);
    // read_sgf hands events to the replay while it parses. finish runs only when the whole text
    // was read without a problem.
    if (!rules::read_sgf(text, record, problem, replay)) return false;
    replay.finish(record);
    return true;
}

}  // namespace goboard
