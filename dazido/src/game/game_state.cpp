// SPDX-License-Identifier: MIT
// The game kept alike on every line: moves played on the board and recorded,
// passes counted, the opponent's moves queued for receivexy.
#include "game_state.h"

namespace dazido {

GameState::GameState(int board_size, GameRecord* record) : board_(board_size), record_(record) {}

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

void GameState::theirs(Stone colour, int x, int y) {
    board_.force(colour, x, y);
    if (record_) record_->add(colour, x, y);
    passes_in_a_row_ = x == 0 ? passes_in_a_row_ + 1 : 0;
    ended_by_our_pass_ = false;
    moves_.emplace_back(x, y);
}

bool GameState::take(int* x, int* y) {
    if (moves_.empty()) return false;
    *x = moves_.front().first;
    *y = moves_.front().second;
    moves_.pop_front();
    return true;
}

bool GameState::end_to_tell() {
    if (!both_passed() || end_told_) return false;
    end_told_ = true;
    return true;
}

}  // namespace dazido
