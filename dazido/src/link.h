// The game over one line: the blocking behaviour of newgame, sendxy and
// receivexy on top of the pure protocol session. It owns the session and the
// board, and borrows the transport and the clock, so tests run it against a
// scripted peer with a fake clock.
#ifndef DAZIDO_LINK_H
#define DAZIDO_LINK_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "clock.h"
#include "game_core.h"
#include "game_record.h"
#include "session.h"
#include "trace.h"
#include "transport.h"

namespace dazido {

struct LinkSettings {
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

class Link {
  public:
    Link(Transport& transport, Clock& clock, const LinkSettings& settings,
         PacketObserver* observer = nullptr, GameRecord* record = nullptr);

    // Each returns false with error() set, as the entry points of the same
    // names describe.
    bool newgame(int colour);
    bool sendxy(int x, int y);
    // True with a new move; false when none has come (error() is set only
    // when the line has gone; line_gone() then stays true).
    bool receivexy(int* x, int* y);

    const std::string& error() const { return error_; }
    bool line_gone() const { return line_gone_; }
    // Things worth telling the user that are not failures (a peer's move we
    // think illegal); taken once.
    std::vector<std::string> take_warnings();
    // Where the link tells, as they happen, the waits it announces and the
    // end of a game that the caller would otherwise wait out in silence.
    void on_notice(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }

    const Board& board() const { return game_.board(); }
    bool started() const { return started_; }
    bool both_passed() const { return game_.both_passed(); }

  private:
    // Reads for at most `wait_ms` (less when a resend falls due), feeds the
    // session, writes what it produced, and handles its events. False when
    // the line has gone.
    bool pump(std::int64_t wait_ms);
    bool flush();
    void handle_events();
    void take_move(std::uint16_t value);
    void take_own_move();
    bool fail(const std::string& reason);
    // newgame's and sendxy's failures once their command may be out: the
    // command is withdrawn (never resent; a late acknowledgement plays
    // nothing).
    bool give_up(const std::string& reason);
    bool run_newgame(std::int64_t start, std::int64_t deadline, const std::string& waited);
    // Both sides claim our colour: `how` says how we learnt it.
    std::string same_colour(const std::string& how) const;
    // Judges the peer's answer to our colour question; false (with error())
    // when it plays our colour. `ask_size_next`: the size question follows
    // and acknowledges the answer.
    bool judge_colour(std::int64_t now, bool ask_size_next);
    // Why newgame cannot go on from what the peer did, or "".
    std::string peer_ended_setup() const;
    void ask_colour(std::int64_t now);
    // One step of the set-up after the NEWGAME: 1 when the game can start,
    // -1 when it cannot (error() says why), 0 to read on.
    int setup_step(std::int64_t now, bool proposed);
    // `after_answer`: the question acknowledges the peer's answer to ours.
    void ask_size(std::int64_t now, bool after_answer = false);
    // Accepts or refuses the peer's answer to our board-size query; false
    // when the line has gone.
    bool judge_size(std::int64_t now);
    void follow_size(int size);
    std::string sizes_differ() const;
    // What a set-up that ends after the peer asked our board size adds to
    // its reason: the size we answered and how to change it; or "".
    std::string size_hint() const;
    void notice(const std::string& text);
    // Tells what newgame waits for, once, with its time limit.
    void tell_wait(const std::string& what, const std::string& limit);
    std::string line_gone_reason() const;

    Transport& transport_;
    Clock& clock_;
    LinkSettings settings_;
    Session session_;

    Stone colour_ = Stone::empty;
    bool started_ = false;
    bool line_gone_ = false;
    std::string error_;
    std::vector<std::string> warnings_;
    GameState game_;

    // What the events have told us since the last reset.
    bool peer_newgame_ = false;
    bool acknowledged_ = false;  // the command we are waiting on
    bool last_ack_explicit_ = false;
    Command last_acked_ = Command::ok;
    bool denied_ = false;  // the peer refused our MOVE
    bool newgame_denied_ = false;
    bool yielded_ = false;
    // The colour exchange: the peer asked ours (and judges our answer); we
    // asked its and wait for, or have judged, the answer.
    bool peer_asked_colour_ = false;
    bool colour_last_answered_ = false;  // the peer's last question was our colour
    bool asked_colour_ = false;
    int colour_answer_ = -1;
    bool colour_known_ = false;
    std::string clash_;  // how we learnt that both sides play our colour
    bool newgame_sent_ = false;
    int queries_answered_ = 0;
    // The board-size exchange of the set-up.
    bool newgame_acked_ = false;
    bool peer_asked_size_ = false;  // the peer asked our size (since we last refused its)
    bool ours_refused_ = false;     // the peer refused the size we answered
    bool asked_size_ = false;       // our board-size query awaits its answer
    int size_answer_ = -1;          // the peer's answer, not yet judged
    bool size_known_ = false;       // we asked, and the answer stands
    bool we_refused_ = false;       // we refused the peer's size
    int peer_size_ = 0;
    std::int64_t refused_ms_ = 0;
    // Our move in flight, played on the board when the peer acknowledges it.
    bool own_pending_ = false;
    int own_x_ = 0;
    int own_y_ = 0;
    bool wait_told_ = false;
    std::function<void(const std::string&)> tell_;
    std::int64_t last_activity_ms_ = 0;
};

// The Go Modem Protocol core as a GameCore.
class GmpCore : public GameCore {
  public:
    template <class... Args>
    explicit GmpCore(Args&&... args) : link_(std::forward<Args>(args)...) {}

    bool newgame(int colour) override { return link_.newgame(colour); }
    bool sendxy(int x, int y) override { return link_.sendxy(x, y); }
    bool receivexy(int* x, int* y) override { return link_.receivexy(x, y); }
    const std::string& error() const override { return link_.error(); }
    bool line_gone() const override { return link_.line_gone(); }
    bool started() const override { return link_.started(); }
    bool both_passed() const override { return link_.both_passed(); }
    std::vector<std::string> take_warnings() override { return link_.take_warnings(); }

    Link& link() { return link_; }

  private:
    Link link_;
};

}  // namespace dazido

#endif
