// The game state common to both protocol cores: moves played on the board
// and recorded, passes counted, the opponent's moves queued for receivexy.
#include "game_state.h"

namespace dazido {

GameState::GameState(Clock& clock, int poll_ms, int board_size, GameRecord* record)
    : clock_(clock), poll_ms_(poll_ms), board_(board_size), record_(record) {}

void GameState::resize(int size) {
    board_ = Board(size);
    if (record_) record_->set_board_size(size);
}

void GameState::ours(Stone colour, int x, int y) {
    board_.play(colour, x, y);
    if (record_) record_->add(colour, x, y);
    passes_in_a_row_ = x == 0 ? passes_in_a_row_ + 1 : 0;
    ended_by_our_pass_ = both_passed();
}

void GameState::theirs(Stone colour, int x, int y, const std::string& who,
                       std::vector<std::string>& warnings) {
    const MoveCheck check = board_.check(colour, x, y);
    if (check != MoveCheck::legal)
        warnings.push_back("receivexy: the " + who + "'s move " + std::to_string(x) + "," +
                           std::to_string(y) + " looks illegal (" + move_check_text(check) +
                           "); passed on as received");
    board_.force(colour, x, y);
    if (record_) record_->add(colour, x, y);
    passes_in_a_row_ = x == 0 ? passes_in_a_row_ + 1 : 0;
    moves_.emplace_back(x, y);
}

bool GameState::take(int* x, int* y, bool line_gone, const std::function<void(int wait_ms)>& pump,
                     const std::function<void(const std::string&)>& tell) {
    if (moves_.empty() && ended_by_our_pass_ && !end_told_) {
        // The opponent passed, then we did: it will not move again.
        end_told_ = true;
        if (tell) tell("the game is over: both sides passed, so no move will come");
    }
    if (moves_.empty()) {
        if (line_gone) {
            clock_.sleep_ms(poll_ms_);  // keep a polling caller from spinning
            return false;
        }
        pump(poll_ms_);
        if (moves_.empty()) return false;
    }
    *x = moves_.front().first;
    *y = moves_.front().second;
    moves_.pop_front();
    return true;
}

}  // namespace dazido
