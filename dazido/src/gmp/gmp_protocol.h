// SPDX-License-Identifier: MIT
// The Go Modem Protocol under the game: the blocking set-up and moves on top
// of the pure protocol session. It owns the session and borrows the
// transport and the clock, so tests run it against a scripted peer with a
// fake clock.
#ifndef DAZIDO_GMP_PROTOCOL_H
#define DAZIDO_GMP_PROTOCOL_H

#include <cstdint>
#include <memory>
#include <string>

#include "board.h"
#include "clock.h"
#include "game.h"
#include "game_record.h"
#include "protocol.h"
#include "session.h"
#include "size_agreement.h"
#include "transport.h"

namespace dazido {

struct GmpSettings {
    int board_size = 19;
    // A size the user set must be shared by the peer; one left at its
    // default follows the peer's size.
    bool board_size_set = false;
    // Off: the peer's board size is never asked for (tests of the other
    // exchanges, whose scripted peers answer no query).
    bool ask_board_size = true;
    // Off: the peer's colour is never asked for (as above). When on, a
    // proposer whose peer asked nothing asks it in the set-up, and White
    // asks it while it waits for a game, after colour_question_ms.
    bool ask_peer_colour = true;
    int colour_question_ms = 500;
    std::int64_t newgame_timeout_ms = 60000;  // waiting for the peer in newgame
    std::int64_t send_timeout_ms = 30000;     // sendxy gives up after this
    // The resend timer's estimate before its first sample (first_wait_ms
    // gives the value for a line) and its longest wait.
    std::int64_t first_resend_ms = ResendTimer::default_first_ms;
    std::int64_t longest_resend_ms = ResendTimer::longest_ms;
    int poll_ms = 10;  // longest wait inside receivexy
    // When we play Black and the peer proposed the game, how long a silence
    // after our OK means "no queries follow, the set-up is done".
    int settle_ms = 300;
    // What newgame waits for, told once when it has waited notice_after_ms:
    // the wait for a listening line's peer to connect ("listening on
    // 127.0.0.1:5001 for a peer"), and the wait for the peer's game
    // ("waiting for a peer on /dev/ttyS0"). The time limit is added. Empty:
    // nothing is told.
    std::string listen_notice;
    std::string wait_notice;
    int notice_after_ms = 1000;
};

// The Go Modem Protocol as the game's Protocol: the set-up after NEWGAME
// (who proposes, the colours, the board-size exchange) and each MOVE sent and
// waited on, on the pure Session. A command that newgame or sendxy gives up
// on is withdrawn: never sent again, and a late acknowledgement of it plays
// nothing.
class GmpProtocol : public Protocol {
  public:
    GmpProtocol(Transport& transport, Clock& clock, const GmpSettings& settings,
                PacketObserver* observer = nullptr);

    const char* opponent_word() const override { return "peer"; }
    // The peer would DENY it, after a round trip: refused here at once.
    bool refuses_moves_out_of_turn() const override { return true; }
    bool begin(Stone colour) override;
    bool send_move(int x, int y) override;
    // Reads for at most `wait_ms` (less when a resend falls due), feeds the
    // session, writes what it produced, and handles its events.
    void pump(int wait_ms) override { read_line(wait_ms); }

  private:
    // pump(); false when the line has gone.
    bool read_line(std::int64_t wait_ms);
    bool flush();
    void handle_events();
    void take_move(std::uint16_t value);
    bool run_setup(std::int64_t start, std::int64_t deadline, const std::string& waited);
    // send_move's and begin's failures once their command may be out: the
    // command is withdrawn (never resent; a late acknowledgement plays
    // nothing).
    bool give_up(const std::string& reason);
    // Both sides claim our colour: `how` says how we learnt it.
    std::string same_colour(const std::string& how) const;
    // Why the set-up cannot go on from what the peer did, or "".
    std::string peer_ended_setup() const;
    void ask_colour(std::int64_t now);
    // Judges the peer's answer to our colour question; false (with error())
    // when it plays our colour. `ask_size_next`: the size question follows
    // and acknowledges the answer.
    bool judge_colour(std::int64_t now, bool ask_size_next);
    void ask_size(std::int64_t now, bool after_answer);
    // One step of the set-up after the NEWGAME: 1 when the game can start,
    // -1 when it cannot (error() says why), 0 to read on.
    int setup_step(std::int64_t now, bool proposed);
    // Tells what newgame waits for, once, with its time limit.
    void tell_wait(const std::string& what, const std::string& limit);
    std::string line_gone_reason() const;

    Transport& transport_;
    Clock& clock_;
    GmpSettings settings_;
    Session session_;

    SizeAgreement sizes_;

    Stone colour_ = Stone::empty;
    // What the events have told us since the last reset.
    bool peer_newgame_ = false;
    bool acknowledged_ = false;  // the command we are waiting on
    Command last_acked_ = Command::ok;
    bool denied_ = false;  // the peer refused our MOVE
    bool newgame_denied_ = false;
    bool yielded_ = false;
    // The colour exchange: we asked the peer's colour and wait for, or have
    // judged, the answer; the peer's last question was ours.
    bool asked_colour_ = false;
    int colour_answer_ = -1;
    bool colour_known_ = false;
    bool colour_last_answered_ = false;
    std::string clash_;  // how we learnt that both sides play our colour
    bool newgame_sent_ = false;
    // Our move in flight, played when the peer acknowledges it.
    bool own_pending_ = false;
    int own_x_ = 0;
    int own_y_ = 0;
    bool wait_told_ = false;
};

// A game over the GMP on `transport` (which it borrows with the clock).
// `observer` and `record` may be null.
std::unique_ptr<Game> gmp_game(Transport& transport, Clock& clock, const GmpSettings& settings,
                               PacketObserver* observer = nullptr, GameRecord* record = nullptr);

}  // namespace dazido

#endif
