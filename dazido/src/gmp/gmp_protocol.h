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
// (who proposes, the board-size exchange) and each MOVE sent and waited on,
// on the pure Session.
class GmpProtocol : public Protocol {
  public:
    GmpProtocol(Transport& transport, Clock& clock, const GmpSettings& settings,
                PacketObserver* observer = nullptr);

    const char* opponent_word() const override { return "peer"; }
    bool refuses_moves_out_of_turn() const override { return false; }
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
    bool denied_ = false;
    bool yielded_ = false;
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
