// SPDX-License-Identifier: MIT
// The command handlers: the game as the board program sees it, played
// against a dazido line.
//
// The line plays one colour and the board program the other. Which is
// which is decided by the first play or genmove after clear_board (or
// after the start): "play black" makes the board program Black, "genmove
// black" makes the line Black. The line is opened and its game started
// then, with the board size and komi in force, because the library reads
// the size when the line opens and takes one game per line; clear_board
// and boardsize close it again.
#ifndef DAZIDO_GTP_ENGINE_H
#define DAZIDO_GTP_ENGINE_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "command_reader.h"
#include "line.h"
#include "position.h"

namespace dazido_gtp {

struct EngineSettings {
    int largest_size = 22;  // what the line carries: 22 on GMP, 25 on a gtp: line
    int size = 19;
    std::string komi = "6.5";
    std::string version;  // the answer to "version"
};

struct Reply {
    bool success = true;
    std::string text;
};

class Engine {
  public:
    Engine(Line& line, EngineSettings settings);

    // Called between polls while genmove waits for the line's move: false
    // gives the wait up (the board program has gone, or a signal came).
    using KeepWaiting = std::function<bool()>;
    Reply handle(const Command& command, const KeepWaiting& keep_waiting);

    // Whether a game goes on on an open line (it may still send).
    bool game_goes_on();
    // Between two commands while a game goes on: reads the line (waiting at
    // most about 10 ms), so that the peer is answered even while the board
    // program's player thinks, and keeps a move that came for the next
    // genmove.
    void read_line_between_commands();

    bool quit_asked() const { return quit_asked_; }
    // genmove gave its wait up: no answer is due, the program ends.
    bool wait_given_up() const { return wait_given_up_; }
    // Closes the line if it is open.
    void shut();

    // The command names, in the order list_commands gives them.
    static std::vector<std::string> command_names();

  private:
    using Arguments = std::vector<std::string>;
    using Handler = Reply (Engine::*)(const Arguments&);
    struct Entry {
        const char* name;
        std::size_t fewest, most;  // arguments
        const char* usage;
        Handler handler;
    };
    static const Entry table[];

    Reply protocol_version(const Arguments&);
    Reply name(const Arguments&);
    Reply version(const Arguments&);
    Reply known_command(const Arguments&);
    Reply list_commands(const Arguments&);
    Reply boardsize(const Arguments&);
    Reply clear_board(const Arguments&);
    Reply komi(const Arguments&);
    Reply play(const Arguments&);
    Reply genmove(const Arguments&);
    Reply showboard(const Arguments&);
    Reply undo(const Arguments&);
    Reply quit(const Arguments&);
    Reply time_settings(const Arguments&);
    Reply time_left(const Arguments&);

    // A new empty board; the line, if open, is closed.
    void new_board();
    // Opens the line and starts its game, the board program playing `ours`.
    bool start_game(Colour ours, std::string& why);
    // Why no move can be played or asked for any more ("" while the game
    // goes on); `over_reply` is how genmove answers it.
    std::string game_over(Reply& over_reply);
    // Why `colour` may not move now ("" when it may).
    std::string turn_problem(Colour colour) const;
    void record(Colour colour, Point move);
    std::string line_reason(const char* fallback);

    Line& line_;
    EngineSettings settings_;
    goboard::Position position_;
    bool line_open_ = false;
    Colour board_program_ = Colour::none;  // none: no game started since clear_board
    std::deque<Point> early_moves_;        // the line's moves read between commands
    const KeepWaiting* keep_waiting_ = nullptr;
    bool quit_asked_ = false;
    bool wait_given_up_ = false;
};

}  // namespace dazido_gtp

#endif
