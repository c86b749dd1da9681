// SPDX-License-Identifier: MIT
// The board-size agreement of the GMP set-up, after the NEWGAME: both sides
// must play on one board size. The side that does not know the peer's size
// asks for it (GNU Go and its kin ask ours in their own set-up and adopt it;
// a copy of this library asks nothing, so the proposer asks it). The asker
// judges the answer: a size left unset follows the peer's; a size set that
// differs is refused with a DENY. The refused side then asks in turn, to
// follow or to name both sizes, and its verdict tells the first side
// whether the peer followed.
//
// The colour question comes first: a proposer whose peer asked nothing asks
// the peer's colour before its size (two copies of this library that both
// play Black must never start). The protocol judges the answer; this only
// keeps the order.
//
// Pure, as the Session is: fed the session's events and the time, it says
// what the set-up does next; the protocol does it on the line.
#ifndef DAZIDO_SIZE_AGREEMENT_H
#define DAZIDO_SIZE_AGREEMENT_H

#include <cstdint>
#include <string>

#include "session.h"

namespace dazido {

class SizeAgreement {
  public:
    struct Settings {
        int board_size = 19;
        // A size the user set must be shared by the peer; one left at its
        // default follows the peer's size.
        bool size_set = false;
        // Off: the peer's size is never asked for (tests of the other
        // exchanges, whose scripted peers answer no query).
        bool ask = true;
        // When we play Black and the peer proposed the game, how long a
        // silence after our OK means "no queries follow, the set-up is done".
        int settle_ms = 300;
        // Off: the peer's colour is never asked for in the set-up (as `ask`).
        bool ask_colour = false;
    };

    // The verdict on the peer's answer to our board-size query.
    enum class Verdict {
        none,    // no answer to judge
        accept,  // OK it: the sizes agree (or the peer does not know its own)
        follow,  // OK it and play on the peer's size, board_size() from now on
        refuse,  // DENY it: the sizes differ and ours is set
    };
    // What the set-up does next.
    enum class Step {
        read_on,       // wait for more from the peer
        ask,           // send our board-size query, then asked()
        ask_colour,    // send our colour query, then asked_colour()
        start,         // the sizes agree: the game starts
        sizes_differ,  // no game: sizes_differ() says why
    };

    explicit SizeAgreement(const Settings& settings);

    // One event of the session. True when it is an ANSWER that is not ours
    // to judge: the caller accepts it at once.
    bool observe(const SessionEvent& event);
    // The peer moved (a move on the board): it has started the game.
    void peer_moved() { peer_moved_ = true; }
    // Bytes came from the peer at `now_ms`, or the set-up began.
    void activity(std::int64_t now_ms) { last_activity_ms_ = now_ms; }
    // Our query went out.
    void asked() { asked_size_ = true; }
    // Our colour query went out; its answer was judged and stands (or the
    // peer answers no queries).
    void asked_colour() { asked_colour_ = true; }
    void colour_settled() {
        asked_colour_ = false;
        colour_known_ = true;
    }
    // Our NEWGAME went out: questions answered before it (a White's colour
    // question while it waited) belong to no set-up.
    void newgame_sent() { queries_answered_ = 0; }
    // Whether the size question is still to be asked once the colour answer
    // is judged (it then acknowledges that answer).
    bool size_question_due() const { return settings_.ask && !size_known_ && !peer_asked_size_; }

    // Judges the answer that came, at most once per answer.
    Verdict judge(std::int64_t now_ms);
    // `pending`: a command of ours awaits its acknowledgement; `proposed`:
    // we sent the NEWGAME.
    Step next(std::int64_t now_ms, bool pending, bool proposed) const;

    int board_size() const { return board_size_; }
    // Whether we refused the peer's size: a time-out then means the sizes
    // differ.
    bool refused_peer() const { return we_refused_; }
    // "the board sizes differ: 19x19 here, 9x9 for the peer"
    std::string sizes_differ() const;
    // What a set-up that ends after the peer asked our board size adds to
    // its reason: the size we answered and how to change it; or "".
    std::string hint() const;

  private:
    Settings settings_;
    int board_size_;
    bool peer_newgame_ = false;
    bool newgame_acked_ = false;
    bool last_ack_explicit_ = false;
    Command last_acked_ = Command::ok;
    int queries_answered_ = 0;
    bool peer_asked_size_ = false;  // the peer asked our size (since we last refused its)
    bool ours_refused_ = false;     // the peer refused the size we answered
    bool asked_size_ = false;       // our board-size query awaits its answer
    int size_answer_ = -1;          // the peer's answer, not yet judged
    bool size_known_ = false;       // we asked, and the answer stands
    bool we_refused_ = false;       // we refused the peer's size
    int peer_size_ = 0;
    std::int64_t refused_ms_ = 0;
    bool peer_moved_ = false;
    bool peer_asked_colour_ = false;  // it judges our answer: we need not ask
    bool asked_colour_ = false;       // our colour query awaits its answer
    bool colour_known_ = false;
    std::int64_t last_activity_ms_ = 0;
};

}  // namespace dazido

#endif
