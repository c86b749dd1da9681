// The protocol core behind the five entry points, chosen once when the port
// opens: the Go Modem Protocol (GmpCore, over a Link) on every byte line, the
// Go Text Protocol (GtpGame) on a gtp: line. The entry points see only this.
// Both cores keep the game in one GameState, so a move is played, recorded
// and handed out alike on every line.
#ifndef DAZIDO_GAME_CORE_H
#define DAZIDO_GAME_CORE_H

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "clock.h"
#include "game_record.h"

namespace dazido {

class GameCore {
  public:
    virtual ~GameCore() = default;

    // As the entry points of the same names describe; false with error().
    virtual bool newgame(int colour) = 0;
    virtual bool sendxy(int x, int y) = 0;
    // True with a new move; false when none has come (error() is set only
    // when the line has gone; line_gone() then stays true).
    virtual bool receivexy(int* x, int* y) = 0;
    // closecom's part before the line closes (a GTP engine is told to quit).
    virtual void finish() {}

    virtual const std::string& error() const = 0;
    virtual bool line_gone() const = 0;
    // Where the game stands, for dazido_state: newgame has succeeded; both
    // sides have passed in a row; a side has resigned.
    virtual bool started() const = 0;
    virtual bool both_passed() const = 0;
    virtual bool resigned() const { return false; }
    // Lines worth telling the user that are not failures; taken once.
    virtual std::vector<std::string> take_warnings() = 0;
};

// The game as both cores keep it: the board, the record, the passes in a
// row, and the opponent's moves the caller has not yet taken; with
// receivexy's part common to both (reading a little when no move waits, and
// telling once that none will come after our pass ended the game).
class GameState {
  public:
    // `poll_ms`: the longest a take() waits for a move. `record` may be null.
    GameState(Clock& clock, int poll_ms, int board_size, GameRecord* record);

    const Board& board() const { return board_; }
    // A new size, agreed in the set-up: an empty board of it, and the record's.
    void resize(int size);
    // Whether two passes in a row have ended the game.
    bool both_passed() const { return passes_in_a_row_ >= 2; }

    // Our move, found legal on board(), was made.
    void ours(Stone colour, int x, int y);
    // The opponent's move arrived. One the board refuses is still passed on
    // as received, and a line saying so ("receivexy: the <who>'s move 4,4
    // looks illegal (point already occupied); passed on as received") goes
    // to `warnings`.
    void theirs(Stone colour, int x, int y, const std::string& who,
                std::vector<std::string>& warnings);
    bool no_move_waiting() const { return moves_.empty(); }

    // receivexy: hands out the oldest move. With none waiting, reads for up
    // to poll_ms through `pump` (once the line has gone, only sleeps that
    // long, so that a polling caller does not spin) and takes a move that
    // came. `tell` hears, once, that our pass ended the game. False with no
    // move; *x and *y are then untouched.
    bool take(int* x, int* y, bool line_gone, const std::function<void(int wait_ms)>& pump,
              const std::function<void(const std::string&)>& tell);

  private:
    Clock& clock_;
    int poll_ms_;
    Board board_;
    GameRecord* record_;
    int passes_in_a_row_ = 0;  // by either side
    std::deque<std::pair<int, int>> moves_;
    bool ended_by_our_pass_ = false;
    bool end_told_ = false;
};

}  // namespace dazido

#endif
