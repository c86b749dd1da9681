// SPDX-License-Identifier: MIT
// The game as the one Game keeps it, whatever the protocol: the board, the
// record, the passes in a row, and the opponent's moves the caller has not
// yet taken. Pure: no line, no clock.
#ifndef DAZIDO_GAME_STATE_H
#define DAZIDO_GAME_STATE_H

#include <deque>
#include <utility>

#include "board.h"
#include "game_record.h"

namespace dazido {

class GameState {
  public:
    // `record` may be null.
    GameState(int board_size, GameRecord* record);

    const Board& board() const { return board_; }
    // A new size, agreed in the set-up: an empty board of it, and the record's.
    void resize(int size);
    // Whether two passes in a row have ended the game.
    bool both_passed() const { return passes_in_a_row_ >= 2; }

    // Our move, found legal on board(), was made.
    void ours(Stone colour, int x, int y);
    // The opponent's move arrived: played on the board even when the board
    // refuses it (it is passed on as received), and queued for take().
    void theirs(Stone colour, int x, int y);
    bool no_move_waiting() const { return moves_.empty(); }
    // Hands out the oldest waiting move; false with none (*x and *y are then
    // untouched).
    bool take(int* x, int* y);
    // True once, after the pass that ended the game (either side's): the
    // game tells the end as soon as it sees it.
    bool end_to_tell();
    // Whether that last pass was ours: the opponent will not move again.
    bool ended_by_our_pass() const { return ended_by_our_pass_; }

  private:
    Board board_;
    GameRecord* record_;
    int passes_in_a_row_ = 0;  // by either side
    std::deque<std::pair<int, int>> moves_;
    bool ended_by_our_pass_ = false;
    bool end_told_ = false;
};

}  // namespace dazido

#endif
