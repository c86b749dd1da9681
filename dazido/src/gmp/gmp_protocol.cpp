// The blocking game over one line: newgame, sendxy and receivexy on the session.
#include "gmp_protocol.h"

#include <algorithm>

namespace dazido {

GmpProtocol::GmpProtocol(Transport& transport, Clock& clock, const GmpSettings& settings,
                         PacketObserver* observer)
    : transport_(transport),
      clock_(clock),
      settings_(settings),
      session_(settings.board_size, observer) {
    session_.set_resend_limits(settings.first_resend_ms, settings.longest_resend_ms);
    session_.set_judge_answers(true);  // the answer to our board-size query is judged here
    session_.set_moves_need_a_game(true);
}

void GmpProtocol::tell_wait(const std::string& what, const std::string& limit) {
    if (wait_told_ || what.empty()) return;
    wait_told_ = true;
    events().notice(what + " (up to " + limit + ")");
}

std::string GmpProtocol::line_gone_reason() const {
    return transport_.error().empty() ? std::string("the line has closed") : transport_.error();
}

bool GmpProtocol::flush() {
    auto& out = session_.output();
    if (out.empty()) return true;
    bool written = transport_.write(out.data(), out.size());
    out.clear();
    if (!written) close_line(line_gone_reason());
    return written;
}

bool GmpProtocol::read_line(std::int64_t wait_ms) {
    if (line_gone()) return false;
    std::int64_t now = clock_.now_ms();
    std::int64_t resend_at = session_.next_resend_ms();
    if (resend_at >= 0) wait_ms = std::min(wait_ms, std::max<std::int64_t>(0, resend_at - now));
    std::uint8_t buffer[256];
    long got = transport_.read(buffer, sizeof buffer,
                               static_cast<int>(std::max<std::int64_t>(0, wait_ms)));
    now = clock_.now_ms();
    if (got < 0) {
        close_line(line_gone_reason());
        handle_events();
        return false;
    }
    if (got > 0) {
        last_activity_ms_ = now;
        session_.receive(buffer, static_cast<std::size_t>(got), now);
    }
    session_.tick(now);
    bool written = flush();
    handle_events();
    // The events may have made a reply (the verdict on an answer).
    return flush() && written;
}

void GmpProtocol::handle_events() {
    SessionEvent event;
    while (session_.next_event(event)) {
        switch (event.kind) {
            case SessionEvent::Kind::acknowledged:
                acknowledged_ = true;
                last_ack_explicit_ = event.explicit_ok;
                last_acked_ = event.command;
                if (event.command == Command::newgame) newgame_acked_ = true;
                // Our move counts from its acknowledgement: a peer's move
                // read in the same pump comes after it.
                if (event.command == Command::move && own_pending_) {
                    own_pending_ = false;
                    events().our_move_accepted(own_x_, own_y_);
                }
                break;
            case SessionEvent::Kind::newgame:
                peer_newgame_ = true;
                break;
            case SessionEvent::Kind::move:
                take_move(event.value);
                break;
            case SessionEvent::Kind::query:
                ++queries_answered_;
                if (event.value == query_board_size) peer_asked_size_ = true;
                break;
            case SessionEvent::Kind::denied:
                denied_ = true;
                // A DENY that acknowledges our ANSWER refuses what we
                // answered: in the set-up, our board size.
                if (last_acked_ == Command::answer) ours_refused_ = true;
                if (last_acked_ == Command::query && asked_size_) {
                    asked_size_ = false;  // a peer that answers no queries
                    size_known_ = true;
                }
                break;
            case SessionEvent::Kind::yielded:
                yielded_ = true;
                if (event.command == Command::query) asked_size_ = false;
                break;
            case SessionEvent::Kind::answer:
                if (asked_size_)
                    size_answer_ = event.value;  // judged by the set-up
                else
                    session_.accept_answer();
                break;
            case SessionEvent::Kind::refused:
                break;
        }
    }
}

void GmpProtocol::take_move(std::uint16_t value) {
    int n = settings_.board_size;
    int point = value & 0x1FF;
    int x = 0, y = 0;
    if (point != 0) {
        if (point > n * n) {
            events().warning("receivexy: ignored a move off the " + std::to_string(n) + "x" +
                                std::to_string(n) + " board (point " + std::to_string(point) + ")");
            return;
        }
        x = (point - 1) % n + 1;
        y = (point - 1) / n + 1;
    }
    // The peer's colour is the one we do not play (a peer may leave the
    // colour bit unset on its moves), so only the point is read.
    peer_moved_ = true;
    events().peer_moved(x, y);
}

bool GmpProtocol::begin(Stone colour) {
    const std::int64_t start = clock_.now_ms();
    const std::int64_t deadline = start + settings_.newgame_timeout_ms;
    const std::string waited = duration_text(settings_.newgame_timeout_ms);
    // A listening line's peer may take long to come: wait a first slice, say
    // what we are waiting for, then wait out the rest.
    std::int64_t slice = settings_.newgame_timeout_ms;
    if (!settings_.listen_notice.empty())
        slice = std::min<std::int64_t>(slice, settings_.notice_after_ms);
    bool connected = transport_.await_peer(static_cast<int>(slice));
    if (!connected && transport_.peer_wait_timed_out() && slice < settings_.newgame_timeout_ms) {
        tell_wait(settings_.listen_notice, waited);
        const std::int64_t left = std::max<std::int64_t>(0, deadline - clock_.now_ms());
        connected = transport_.await_peer(static_cast<int>(left));
        if (!connected && transport_.peer_wait_timed_out())
            return fail("no peer connected within " + waited);
    }
    if (!connected) return fail(transport_.error());

    colour_ = colour;
    session_.set_colour(colour_);

    bool proposed = false;
    if (colour_ == Stone::white) {
        // White waits for the peer's NEWGAME.
        while (!peer_newgame_) {
            std::int64_t now = clock_.now_ms();
            if (now >= deadline) return fail("no game proposed by the peer within " + waited);
            if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
            if (!read_line(std::min<std::int64_t>(deadline - now, 100)))
                return fail("waiting for the peer's NEWGAME: " + error());
        }
    } else {
        // Black: take a game the peer has already proposed (GNU Go with no
        // fixed colour proposes at once), otherwise propose one ourselves.
        if (!read_line(0)) return fail(error());
        proposed = !peer_newgame_;
        if (proposed) {
            acknowledged_ = false;
            session_.send(Command::newgame, 0, clock_.now_ms());
            if (!flush()) return fail(error());
        }
    }
    last_activity_ms_ = clock_.now_ms();
    for (;;) {
        std::int64_t now = clock_.now_ms();
        int step = setup_step(now, proposed);
        if (step < 0) return false;
        if (step > 0) break;
        if (now >= deadline) {
            if (we_refused_) return fail(sizes_differ());
            std::string reason = "no answer from the peer within " + waited + size_hint();
            if (session_.peer_sent_newgame_in_conflict())
                reason += " (it proposed a game too: does it also play Black?)";
            return fail(reason);
        }
        if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
        if (!read_line(std::min<std::int64_t>(deadline - now, 50)))
            return fail("during the set-up: " + error() + size_hint());
    }
    return true;
}

// The set-up after the NEWGAME: both sides must play on one board size.
// The side that does not know the peer's size asks for it (GNU Go and its
// kin ask ours in their own set-up and adopt it; a copy of this library asks
// nothing, so the proposer asks it). The asker judges the answer: a size
// left unset follows the peer's; a size set that differs is refused with a
// DENY. The refused side then asks in turn, to follow or to name both sizes,
// and its verdict tells the first side whether the peer followed.
int GmpProtocol::setup_step(std::int64_t now, bool proposed) {
    if (!peer_newgame_ && !newgame_acked_) return 0;  // no game agreed yet
    if (size_answer_ >= 0 && !judge_size(now)) return -1;
    if (we_refused_ && ours_refused_) {
        fail(sizes_differ());
        return -1;
    }
    if (session_.pending()) return 0;
    if (we_refused_) {
        // The peer asked our size after our refusal: its OK means it follows.
        if (peer_asked_size_ && last_ack_explicit_ && last_acked_ == Command::answer) return 1;
        if (!peer_asked_size_ && now - refused_ms_ >= settings_.settle_ms) {
            fail(sizes_differ());
            return -1;
        }
        return 0;
    }
    if (size_known_) return 1;
    if (ours_refused_) {
        if (!asked_size_) ask_size(now);
        return 0;
    }
    if (peer_moved_) return 1;  // the peer has started the game
    const bool peer_closed_setup = last_ack_explicit_ && last_acked_ == Command::answer;
    if (peer_asked_size_) return peer_closed_setup ? 1 : 0;  // it took charge of the size
    if (asked_size_) return 0;
    // Nobody has asked: once the peer has closed its set-up, or is quiet,
    // ask its size. A peer that OKed our NEWGAME asks nothing; do not keep
    // it waiting.
    const bool just_oked = proposed && queries_answered_ == 0 && last_ack_explicit_;
    const int quiet_ms = just_oked ? settings_.settle_ms / 6 : settings_.settle_ms;
    if ((queries_answered_ > 0 && peer_closed_setup) || now - last_activity_ms_ >= quiet_ms) {
        if (!settings_.ask_board_size) return 1;
        ask_size(now);
    }
    return 0;
}

void GmpProtocol::ask_size(std::int64_t now) {
    if (!session_.send(Command::query, query_board_size, now)) return;
    asked_size_ = true;
    flush();
}

bool GmpProtocol::judge_size(std::int64_t now) {
    const int answer = size_answer_;
    size_answer_ = -1;
    asked_size_ = false;
    const int mine = settings_.board_size;
    if (answer == 0 || answer == mine) {
        session_.accept_answer();  // 0: the peer does not know; ours stands
        size_known_ = true;
    } else if (!settings_.board_size_set && answer >= 2 && answer <= 22) {
        follow_size(answer);
        session_.accept_answer();
        size_known_ = true;
    } else {
        peer_size_ = answer;
        session_.refuse_answer(now);
        we_refused_ = true;
        peer_asked_size_ = false;  // from now on, a question means "tell me, to follow"
        refused_ms_ = now;
    }
    if (flush()) return true;
    return fail("during the set-up: " + error() + size_hint());
}

// A peer that asked our size and then left (or fell silent) most likely
// plays on another size and would not take ours: CGoban 1 hangs up. Nothing
// here knows the peer's size then, so the failure says which size we
// answered and how to change it.
std::string GmpProtocol::size_hint() const {
    if (!peer_asked_size_ || size_known_ || we_refused_) return "";
    const std::string board =
        std::to_string(settings_.board_size) + "x" + std::to_string(settings_.board_size);
    return " after it asked our board size (" + board +
           (settings_.board_size_set ? ", as DAZIDO_BOARDSIZE sets it"
                                     : ", the default: DAZIDO_BOARDSIZE is not set here") +
           "); if it plays on another size, set DAZIDO_BOARDSIZE to that size";
}

void GmpProtocol::follow_size(int size) {
    const std::string board = std::to_string(size) + "x" + std::to_string(size);
    settings_.board_size = size;
    session_.set_board_size(size);
    events().board_resized(size);
    events().notice("the peer plays on " + board + ": playing on " + board +
           " too (no board size is set here)");
}

std::string GmpProtocol::sizes_differ() const {
    const std::string mine = std::to_string(settings_.board_size);
    const std::string theirs = std::to_string(peer_size_);
    return "the board sizes differ: " + mine + "x" + mine + " here, " + theirs + "x" + theirs +
           " for the peer";
}

bool GmpProtocol::send_move(int x, int y) {
    const std::string where = std::to_string(x) + "," + std::to_string(y);

    const std::int64_t deadline = clock_.now_ms() + settings_.send_timeout_ms;
    const int n = settings_.board_size;
    const auto value = static_cast<std::uint16_t>((colour_ == Stone::white ? 0x200 : 0) +
                                                  (x == 0 ? 0 : (y - 1) * n + x));

    bool sent = false;
    for (;;) {
        std::int64_t now = clock_.now_ms();
        if (sent && acknowledged_ && last_acked_ == Command::move) break;
        if (yielded_) {
            sent = false;  // a conflict made us drop it: send it again
            yielded_ = false;
        }
        if (sent && denied_) return fail("the peer refused the move " + where);
        if (!sent && !session_.pending()) {
            acknowledged_ = false;
            denied_ = false;
            own_pending_ = true;
            own_x_ = x;
            own_y_ = y;
            session_.send(Command::move, value, now);
            sent = true;
            if (!flush()) return fail("sending " + where + ": " + error());
            continue;
        }
        if (now >= deadline) {
            return fail("no acknowledgement of " + where + " from the peer within " +
                        duration_text(settings_.send_timeout_ms) + " (" +
                        std::to_string(session_.resends()) + " resends)");
        }
        if (!read_line(std::min<std::int64_t>(deadline - now, 100)))
            return fail("sending " + where + ": " + error());
    }
    return true;
}

std::unique_ptr<Game> gmp_game(Transport& transport, Clock& clock, const GmpSettings& settings,
                               PacketObserver* observer, GameRecord* record) {
    return std::make_unique<Game>(std::make_unique<GmpProtocol>(transport, clock, settings, observer),
                                  clock, settings.board_size, settings.poll_ms, record);
}

}  // namespace dazido
