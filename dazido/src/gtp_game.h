// A game against a GTP engine (a gtp: line): the five calls as GTP commands
// on the engine's standard input, its responses read from its standard
// output. The engine is the opponent; our board still checks our own moves
// first, and the engine's moves are checked against it too.
//
//   initcom    protocol_version (must be 2; waited for up to DAZIDO_TIMEOUT,
//              since engines may load a large model first), name, version,
//              list_commands (boardsize, clear_board, komi, play and genmove
//              must be there)
//   newgame    boardsize, clear_board, komi; as White, "genmove black" sent
//              at once and not waited for
//   sendxy     "play COLOUR VERTEX", waited for (a refusal is the engine's
//              words), then "genmove OTHER" sent and not waited for
//   receivexy  reads for at most poll_ms; the genmove answer becomes a move
//   closecom   quit, a short wait for its answer and for the engine to exit
//              (finish()); the line's close then ends it if it has not
//
// Commands carry ids (1, 2, ...) and are answered in order; an answer with
// another id, a malformed response, an engine that closes its output: the
// line is gone, as on any other line.
#ifndef DAZIDO_GTP_GAME_H
#define DAZIDO_GTP_GAME_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "clock.h"
#include "config.h"
#include "game_core.h"
#include "game_record.h"
#include "gtp_protocol.h"
#include "trace.h"
#include "transport.h"

namespace dazido {

struct GtpSettings {
    int board_size = 19;
    std::string komi = "6.5";
    std::int64_t first_answer_ms = 60000;  // DAZIDO_TIMEOUT: an engine loading its model
    std::int64_t answer_ms = 30000;        // every other answer we wait for
    int poll_ms = 10;                      // longest wait inside receivexy
    int quit_ms = 1000;                    // closecom waits this long for quit's answer,
    int exit_ms = 300;                     // then this long for the engine to exit
    // The wait for the engine's first answer is told once it has lasted this
    // long ("waiting for the GTP engine (gtp:...) to answer (up to 60 s)").
    int notice_after_ms = 1000;
    std::string engine;  // the line as given, for that notice
};

class GtpGame : public GameCore {
  public:
    GtpGame(Transport& transport, Clock& clock, const GtpSettings& settings, Trace* trace,
            GameRecord* record);

    // initcom's part: the engine speaks GTP 2 and knows our commands. False
    // with error().
    bool start();

    bool newgame(int colour) override;
    bool sendxy(int x, int y) override;
    bool receivexy(int* x, int* y) override;
    void finish() override;

    const std::string& error() const override { return error_; }
    bool line_gone() const override { return line_gone_; }
    bool started() const override { return started_; }
    bool both_passed() const override { return game_.both_passed(); }
    bool resigned() const override { return resigned_; }
    std::vector<std::string> take_warnings() override;

    const Board& board() const { return game_.board(); }
    bool over() const { return over_; }
    // Where the game tells, as they happen, the waits and ends the caller
    // would otherwise sit through in silence.
    void on_notice(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }

  private:
    enum class Wait { answered, timeout, gone };

    struct Sent {
        long id;
        std::string command;
    };

    bool send(const std::string& command);
    // Waits up to `timeout_ms` for the answer to command `id`.
    Wait await(long id, std::int64_t timeout_ms, GtpResponse& response);
    // Sends `command` and waits for its answer; false with error_ set (the
    // engine's words when it refused).
    bool command(const std::string& command, GtpResponse& response);
    // Reads what the engine wrote within `wait_ms`; false once the line is gone.
    bool pump(int wait_ms);
    void handle(const GtpResponse& response);
    void take_genmove(const GtpResponse& response);
    bool fail(const std::string& reason);
    void broken(const std::string& reason);
    void trace(const std::string& text);

    Transport& transport_;
    Clock& clock_;
    GtpSettings settings_;
    Trace* trace_;
    GameRecord* record_;
    GtpReader reader_;

    long next_id_ = 1;
    std::deque<Sent> sent_;                             // unanswered commands, oldest first
    std::deque<std::pair<long, GtpResponse>> answers_;  // answers not yet taken
    bool genmove_pending_ = false;

    Stone colour_ = Stone::empty;
    bool started_ = false;
    bool over_ = false;  // the engine resigned or could not move
    bool resigned_ = false;
    std::string over_reason_;
    bool line_gone_ = false;
    std::string error_;
    std::vector<std::string> warnings_;
    GameState game_;
    std::function<void(const std::string&)> tell_;
};

// initcom for a gtp: line: starts `command` (its standard error into
// DAZIDO_GTP_STDERR's file when set, else into the trace when there is one,
// else nowhere), then start(). Null with `error`; `transport` holds the line
// the game borrows.
std::unique_ptr<GtpGame> open_gtp(const std::string& command, const Config& config, Clock& clock,
                                  Trace& trace, GameRecord* record,
                                  std::function<void(const std::string&)> tell,
                                  std::unique_ptr<Transport>& transport, std::string& error);

// Reads DAZIDO_KOMI ("6.5" unless set) and DAZIDO_GTP_STDERR; false with
// `error` for a komi that is not a number.
bool load_gtp_settings(std::string& komi, std::string& stderr_file, std::string& error);

}  // namespace dazido

#endif
