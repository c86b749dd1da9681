// SPDX-License-Identifier: MIT
// The checks and the bookkeeping that every protocol shares.
#include "game.h"

#include <utility>

namespace dazido {

Game::Game(std::unique_ptr<Protocol> protocol, Clock& clock, int board_size, int poll_ms,
           GameRecord* record)
    : protocol_(std::move(protocol)),
      clock_(clock),
      poll_ms_(poll_ms),
      record_(record),
      state_(board_size, record) {
    protocol_->attach(*this);
}

std::vector<std::string> Game::take_warnings() {
    std::vector<std::string> taken;
    taken.swap(warnings_);
    return taken;
}

Game::Stage Game::stage() const {
    if (resigned_) return Stage::resigned;
    if (state_.both_passed()) return Stage::passed;
    if (gone_) return Stage::line_closed;
    return started_ ? Stage::playing : Stage::open;
}

bool Game::fail(const std::string& reason) {
    error_ = reason;
    return false;
}

bool Game::newgame(int colour) {
    if (colour != 1 && colour != 2)
        return fail("colour " + std::to_string(colour) + ": only 1 (Black) or 2 (White)");
    if (started_) return fail("a game has already started on this line");
    if (gone_) return fail(error_);
    colour_ = colour == 1 ? Stone::black : Stone::white;
    if (!protocol_->begin(colour_)) return fail(protocol_->error());
    started_ = true;
    // The opponent's first move may already have come in the set-up.
    turn_ = state_.no_move_waiting() ? Stone::black : colour_;
    if (turn_ != colour_ && !protocol_->opponent_to_move()) return fail(protocol_->error());
    return true;
}

bool Game::sendxy(int x, int y) {
    const std::string where = std::to_string(x) + "," + std::to_string(y);
    if (!started_) return fail("no game has started");
    if (gone_) return fail(error_);
    if (over_) return fail("the game is over: " + over_reason_);
    // After two passes in a row the game is over: GNU Go then acknowledges
    // nothing more, so a move would only wait out the time limit.
    if (state_.both_passed()) return fail("the game is over: both sides passed");
    if (protocol_->refuses_moves_out_of_turn()) {
        // The opponent's move, or the line's close, may be in the line
        // unread: read it before judging whose turn it is.
        if (turn_ != colour_) {
            protocol_->pump(0);
            if (gone_) return fail(error_);
        }
        if (turn_ != colour_ || !state_.no_move_waiting())
            return fail("move " + where + " refused: it is the " + protocol_->opponent_word() +
                        "'s turn");
    }
    const MoveCheck check = state_.board().check(colour_, x, y);
    if (check != MoveCheck::legal)
        return fail("move " + where + " refused: " + move_check_text(check));
    if (!protocol_->send_move(x, y)) return fail(protocol_->error());
    // The move is made; an opponent that cannot be asked for its answer
    // shows its end in receivexy.
    if (!state_.both_passed() && turn_ != colour_) protocol_->opponent_to_move();
    // Our pass ended the game, or the opponent's pass came in while our move
    // was on its way.
    tell_end_by_passes();
    return true;
}

bool Game::receivexy(int* x, int* y) {
    if (state_.no_move_waiting()) {
        if (gone_) {
            clock_.sleep_ms(poll_ms_);  // keep a polling caller from spinning
            return false;
        }
        protocol_->pump(poll_ms_);
    }
    // Told before the pass that ended the game is handed out: the program
    // then prompts for a move the game no longer takes.
    tell_end_by_passes();
    return state_.take(x, y);
}

void Game::tell_end_by_passes() {
    if (!state_.end_to_tell()) return;
    std::string text = "the game is over: both sides passed";
    std::string why;
    const std::string score = gone_ ? std::string() : protocol_->final_score(why);
    if (!score.empty()) {
        text += "; the " + std::string(protocol_->opponent_word()) + " counts " + score;
        if (record_) record_->set_result(score);
    } else if (!why.empty()) {
        text += "; " + why;
    }
    // What comes next at the program (src/driver/game.cpp): after our pass
    // it waits for the opponent's move until Escape; after the opponent's it
    // prompts for ours, which sendxy refuses, and the program ends there.
    text += state_.ended_by_our_pass() ? "; no move will come: Escape ends the game"
                                       : "; the next move typed is refused, which ends the game";
    notice(text);
}

void Game::peer_moved(int x, int y) {
    const MoveCheck check = state_.board().check(opponent(colour_), x, y);
    if (check != MoveCheck::legal)
        warnings_.push_back("receivexy: the " + std::string(protocol_->opponent_word()) +
                            "'s move " + std::to_string(x) + "," + std::to_string(y) +
                            " looks illegal (" + move_check_text(check) +
                            "); passed on as received");
    state_.theirs(opponent(colour_), x, y);
    turn_ = colour_;
}

void Game::our_move_accepted(int x, int y) {
    // Our move counts from its acceptance: a move of the opponent's read
    // in the same pump comes after it.
    state_.ours(colour_, x, y);
    turn_ = opponent(colour_);
}

void Game::board_resized(int size) { state_.resize(size); }

void Game::peer_resigned() {
    // An end, not a fault: told as newgame tells its waits.
    over_ = true;
    resigned_ = true;
    over_reason_ = "the " + std::string(protocol_->opponent_word()) + " resigned";
    if (record_) record_->set_result(colour_ == Stone::black ? "B+R" : "W+R");
    notice(over_reason_);
}

void Game::peer_cannot_go_on(const std::string& reason, const std::string& warning) {
    over_ = true;
    over_reason_ = reason;
    warnings_.push_back(warning);
}

void Game::rules_agreed(const std::string& rules) {
    if (record_) record_->set_ruleset(rules);
}

void Game::notice(const std::string& text) {
    if (tell_) tell_(text);
}

void Game::warning(const std::string& text) { warnings_.push_back(text); }

void Game::line_gone(const std::string& reason) {
    if (!gone_) error_ = reason;
    gone_ = true;
}

}  // namespace dazido
