// SPDX-License-Identifier: MIT
// The one game behind the five entry points, whatever the line: it checks
// each call (colour, started, line gone, game over, whose turn, the board),
// keeps the game (GameState: board, record, passes, the opponent's moves not
// yet taken) and the lines worth telling, and leaves the line to a Protocol.
//
// Whose turn it is is known here only: Black moves first, then the sides
// take turns; a pass is a move.
#ifndef DAZIDO_GAME_H
#define DAZIDO_GAME_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "clock.h"
#include "game_record.h"
#include "game_state.h"
#include "protocol.h"

namespace dazido {

class Game : private GameEvents {
  public:
    // `poll_ms`: the longest receivexy reads for; `record` may be null.
    Game(std::unique_ptr<Protocol> protocol, Clock& clock, int board_size, int poll_ms,
         GameRecord* record);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // As the entry points of the same names describe; false with error().
    bool newgame(int colour);
    bool sendxy(int x, int y);
    // True with a new move; false when none has come (error() is set only
    // when the line has gone; line_gone() then stays true).
    bool receivexy(int* x, int* y);
    // closecom's part before the line closes (a GTP engine is told to quit).
    void finish() { protocol_->finish(); }

    // Where the game stands. An end of the game outranks the line's close
    // that usually follows it.
    enum class Stage { open, playing, passed, resigned, line_closed };
    Stage stage() const;

    const std::string& error() const { return error_; }
    bool line_gone() const { return gone_; }
    bool started() const { return started_; }
    // Over: both sides passed in a row, or the opponent resigned or cannot
    // go on.
    bool both_passed() const { return state_.both_passed(); }
    bool resigned() const { return resigned_; }
    bool over() const { return over_; }
    // The side to move; empty before the game has started.
    Stone turn() const { return started_ ? turn_ : Stone::empty; }
    const Board& board() const { return state_.board(); }
    // Lines worth telling the user that are not failures; taken once.
    std::vector<std::string> take_warnings();
    // Where the game tells, as they happen, the waits and ends the caller
    // would otherwise sit through in silence.
    void on_notice(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }

    Protocol& protocol() { return *protocol_; }

  private:
    bool fail(const std::string& reason);
    // Tells, once, that two passes have ended the game: with the opponent's
    // count where it gives one (which the record takes as its result), and
    // what the next step of the person at the program does.
    void tell_end_by_passes();

    // GameEvents
    void peer_moved(int x, int y) override;
    void our_move_accepted(int x, int y) override;
    void board_resized(int size) override;
    void peer_resigned() override;
    void peer_cannot_go_on(const std::string& reason, const std::string& warning) override;
    void rules_agreed(const std::string& rules) override;
    void notice(const std::string& text) override;
    void warning(const std::string& text) override;
    void line_gone(const std::string& reason) override;

    std::unique_ptr<Protocol> protocol_;
    Clock& clock_;
    int poll_ms_;
    GameRecord* record_;
    GameState state_;

    Stone colour_ = Stone::empty;
    Stone turn_ = Stone::black;
    bool started_ = false;
    bool gone_ = false;
    bool over_ = false;  // the opponent resigned or cannot go on
    bool resigned_ = false;
    std::string over_reason_;
    std::string error_;
    std::vector<std::string> warnings_;
    std::function<void(const std::string&)> tell_;
};

}  // namespace dazido

#endif
