// SPDX-License-Identifier: MIT
// The seam between the one game and the protocol it is played over: the GMP
// on a byte line (GmpProtocol), or GTP commands to an engine (GtpProtocol).
// The game makes every check that is not the protocol's (colour, started,
// line gone, game over, whose turn, the board) and keeps the game; a
// protocol only carries the set-up and the moves, and reports what happened
// on the line through GameEvents as it happens.
#ifndef DAZIDO_PROTOCOL_H
#define DAZIDO_PROTOCOL_H

#include <string>

#include "board.h"

namespace dazido {

// What a protocol reports to the game.
class GameEvents {
  public:
    virtual ~GameEvents() = default;
    // The opponent's move arrived (0,0: a pass), already accepted on the line.
    virtual void peer_moved(int x, int y) = 0;
    // The peer took our move x,y (the one send_move() sent): it is played
    // from now on.
    virtual void our_move_accepted(int x, int y) = 0;
    // The set-up agreed on another board size than the game was opened with.
    virtual void board_resized(int size) = 0;
    // The opponent resigned; or it cannot go on (`reason`, with a `warning`
    // line saying why): the game is over.
    virtual void peer_resigned() = 0;
    virtual void peer_cannot_go_on(const std::string& reason, const std::string& warning) = 0;
    // The opponent asked which rules we play and was told `rules`; a peer
    // playing by others stops there (GNU Go does), so they are the game's.
    virtual void rules_agreed(const std::string& rules) = 0;
    // A wait or an end the caller would otherwise sit through in silence.
    virtual void notice(const std::string& text) = 0;
    // Something worth telling that is not a failure.
    virtual void warning(const std::string& text) = 0;
    // The line has gone, for good.
    virtual void line_gone(const std::string& reason) = 0;
};

class Protocol {
  public:
    virtual ~Protocol() = default;

    // The game that hears this protocol's events; set once, before any call.
    void attach(GameEvents& events) { events_ = &events; }

    // What the opponent is called in the lines the game writes ("peer",
    // "engine").
    virtual const char* opponent_word() const = 0;
    // Whether a move of ours out of turn is refused before it is sent.
    virtual bool refuses_moves_out_of_turn() const = 0;

    // newgame's set-up, playing `colour`: false with error() when no game
    // could start.
    virtual bool begin(Stone colour) = 0;
    // Sends our move, legal on the game's board, and blocks until the peer
    // took it (our_move_accepted() then came), refused it, or the time ran
    // out: false with error() in the last two cases.
    virtual bool send_move(int x, int y) = 0;
    // After newgame as White, and after each move of ours while the game
    // goes on: the opponent is to move. False with error() when it cannot be
    // asked to.
    virtual bool opponent_to_move() { return true; }
    // Reads the line for at most `wait_ms` and reports what came.
    virtual void pump(int wait_ms) = 0;
    // Two passes have ended the game: the opponent's count of it, in the
    // form of a record's result ("W+7.5", "B+3", "0" for a draw); "" when it
    // gives none, with `why` set when it was asked and gave no count.
    virtual std::string final_score(std::string& why) {
        why.clear();
        return "";
    }
    // closecom's part before the line closes.
    virtual void finish() {}

    const std::string& error() const { return error_; }
    bool line_gone() const { return gone_; }

  protected:
    GameEvents& events() { return *events_; }
    bool fail(const std::string& reason) {
        error_ = reason;
        return false;
    }
    // The line has gone: said once, and error() holds the reason.
    void close_line(const std::string& reason) {
        if (gone_) return;
        gone_ = true;
        error_ = reason;
        events_->line_gone(reason);
    }

  private:
    GameEvents* events_ = nullptr;
    std::string error_;
    bool gone_ = false;
};

}  // namespace dazido

#endif
