// The protocol core behind the five entry points, chosen once when the port
// opens: the Go Modem Protocol (GmpCore, over a Link) on every byte line, the
// Go Text Protocol (GtpGame) on a gtp: line. The entry points see only this.
// Both cores keep the opponent's moves in one ReceivedMoves, so receivexy
// behaves alike on every line.
#ifndef DAZIDO_GAME_CORE_H
#define DAZIDO_GAME_CORE_H

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"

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
    // Lines worth telling the user that are not failures; taken once.
    virtual std::vector<std::string> take_warnings() = 0;
};

// The opponent's moves that the caller has not yet taken, and receivexy's
// part common to both cores: reading a little when none is waiting, and
// telling once that none will come after our pass ended the game.
class ReceivedMoves {
  public:
    // `poll_ms`: the longest a take() waits for a move.
    ReceivedMoves(Clock& clock, int poll_ms) : clock_(clock), poll_ms_(poll_ms) {}

    void add(int x, int y) { moves_.emplace_back(x, y); }
    bool empty() const { return moves_.empty(); }
    // After each of our moves: whether it was the second pass in a row, so
    // that the opponent will not move again.
    void set_ended_by_our_pass(bool ended) { ended_by_our_pass_ = ended; }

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
    std::deque<std::pair<int, int>> moves_;
    bool ended_by_our_pass_ = false;
    bool end_told_ = false;
};

}  // namespace dazido

#endif
