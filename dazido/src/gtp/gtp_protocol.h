// SPDX-License-Identifier: MIT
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
//   two passes final_score, where list_commands has it, waited for as any
//              answer: the engine's count of the game (final_score())
//   closecom   quit, a short wait for its answer and for the engine to exit
//              (finish()); the line's close then ends it if it has not
//
// Commands carry ids (1, 2, ...) and are answered in order; an answer with
// another id, a malformed response, an engine that closes its output: the
// line is gone, as on any other line.
#ifndef DAZIDO_GTP_PROTOCOL_H
#define DAZIDO_GTP_PROTOCOL_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "clock.h"
#include "game.h"
#include "game_record.h"
#include "gtp_reader.h"
#include "protocol.h"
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

class GtpProtocol : public Protocol {
  public:
    GtpProtocol(Transport& transport, Clock& clock, const GtpSettings& settings, Trace* trace);

    // initcom's part: the engine speaks GTP 2 and knows our commands. False
    // with error().
    bool start();

    const char* opponent_word() const override { return "engine"; }
    bool refuses_moves_out_of_turn() const override { return true; }
    bool begin(Stone colour) override;
    bool send_move(int x, int y) override;
    bool opponent_to_move() override;
    void pump(int wait_ms) override { read_line(wait_ms); }
    std::string final_score(std::string& why) override;
    void finish() override;

  private:
    enum class Wait { answered, timeout, gone };

    struct Sent {
        long id;
        std::string command;
    };

    bool send(const std::string& command);
    // Waits up to `timeout_ms` for the answer to command `id`.
    Wait await(long id, std::int64_t timeout_ms, GtpResponse& response);
    // Sends `command` and waits for its answer; false with error() set (the
    // engine's words when it refused).
    bool command(const std::string& command, GtpResponse& response);
    // Reads what the engine wrote within `wait_ms`; false once the line is gone.
    bool read_line(int wait_ms);
    void handle(const GtpResponse& response);
    void take_genmove(const GtpResponse& response);
    void broken(const std::string& reason);
    void trace(const std::string& text);

    Transport& transport_;
    Clock& clock_;
    GtpSettings settings_;
    Trace* trace_;
    GtpReader reader_;

    long next_id_ = 1;
    std::deque<Sent> sent_;                             // unanswered commands, oldest first
    std::deque<std::pair<long, GtpResponse>> answers_;  // answers not yet taken
    bool genmove_pending_ = false;
    bool counts_ = false;  // the engine lists final_score

    Stone colour_ = Stone::empty;
};

// A game against the engine on `transport` (borrowed with the clock), once
// start() has found that it can play; `tell` hears the wait for its first
// answer. `trace` and `record` may be null. Null with `error`.
std::unique_ptr<Game> gtp_game(Transport& transport, Clock& clock, const GtpSettings& settings,
                               Trace* trace, GameRecord* record,
                               std::function<void(const std::string&)> tell, std::string& error);

}  // namespace dazido

#endif
