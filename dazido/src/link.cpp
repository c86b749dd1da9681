// The blocking game over one line: newgame, sendxy and receivexy on the session.
#include "link.h"

#include <algorithm>
#include <optional>

#include "coordinates.h"

namespace dazido {

Link::Link(Transport& transport, Clock& clock, const LinkSettings& settings,
           PacketObserver* observer, GameRecord* record)
    : transport_(transport),
      clock_(clock),
      settings_(settings),
      session_(settings.board_size, observer),
      game_(clock, settings.poll_ms, settings.board_size, record) {
    session_.set_resend_limits(settings.first_resend_ms, settings.longest_resend_ms);
    session_.set_judge_answers(true);  // the answer to our board-size query is judged here
    session_.set_moves_need_a_game(true);
}

std::vector<std::string> Link::take_warnings() {
    std::vector<std::string> taken;
    taken.swap(warnings_);
    return taken;
}

bool Link::fail(const std::string& reason) {
    error_ = reason;
    return false;
}

bool Link::give_up(const std::string& reason) {
    session_.withdraw();
    own_pending_ = false;
    return fail(reason);
}

std::string Link::same_colour(const std::string& how) const {
    const std::string ours = colour_ == Stone::white ? "White" : "Black";
    return "we play " + ours + " and the peer plays " + ours + " too (" + how +
           "): one side must play " + (colour_ == Stone::white ? "Black" : "White");
}

void Link::notice(const std::string& text) {
    if (tell_) tell_(text);
}

void Link::tell_wait(const std::string& what, const std::string& limit) {
    if (wait_told_ || what.empty()) return;
    wait_told_ = true;
    notice(what + " (up to " + limit + ")");
}

std::string Link::line_gone_reason() const {
    return transport_.error().empty() ? std::string("the line has closed") : transport_.error();
}

bool Link::flush() {
    auto& out = session_.output();
    if (out.empty()) return true;
    bool written = transport_.write(out.data(), out.size());
    out.clear();
    if (!written) {
        line_gone_ = true;
        error_ = line_gone_reason();
    }
    return written;
}

bool Link::pump(std::int64_t wait_ms) {
    if (line_gone_) return false;
    std::int64_t now = clock_.now_ms();
    std::int64_t resend_at = session_.next_resend_ms();
    if (resend_at >= 0) wait_ms = std::min(wait_ms, std::max<std::int64_t>(0, resend_at - now));
    std::uint8_t buffer[256];
    long got = transport_.read(buffer, sizeof buffer,
                               static_cast<int>(std::max<std::int64_t>(0, wait_ms)));
    now = clock_.now_ms();
    if (got < 0) {
        line_gone_ = true;
        error_ = line_gone_reason();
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

void Link::handle_events() {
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
                if (event.command == Command::move) take_own_move();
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
                if (event.value == query_colour) peer_asked_colour_ = true;
                colour_last_answered_ = event.value == query_colour;
                break;
            case SessionEvent::Kind::denied:
                switch (event.command) {
                    case Command::move:
                        denied_ = true;
                        break;
                    case Command::newgame:
                        newgame_denied_ = true;
                        break;
                    case Command::answer:
                        // The peer refused what we answered: in the set-up,
                        // our board size or our colour.
                        if (event.about == query_board_size) ours_refused_ = true;
                        if (event.about == query_colour)
                            clash_ = "it refused our answer to its colour question";
                        break;
                    case Command::query:
                        // A peer that answers no queries.
                        if (event.value == query_board_size && asked_size_) {
                            asked_size_ = false;
                            size_known_ = true;
                        }
                        if (event.value == query_colour) {
                            asked_colour_ = false;
                            colour_known_ = true;
                        }
                        break;
                    default:
                        break;
                }
                break;
            case SessionEvent::Kind::yielded:
                yielded_ = true;
                if (event.command == Command::query && event.value == query_board_size)
                    asked_size_ = false;
                break;
            case SessionEvent::Kind::answer:
                if (event.about == query_colour)
                    colour_answer_ = event.value;  // judged by newgame
                else if (asked_size_)
                    size_answer_ = event.value;  // judged by the set-up
                else
                    session_.accept_answer();
                break;
            case SessionEvent::Kind::refused:
                if (event.command == Command::undo)
                    warnings_.push_back("the peer asked to take back " +
                                        std::to_string(event.value) +
                                        " move(s); refused: moves cannot be taken back here");
                break;
            case SessionEvent::Kind::withdrawn_taken:
                warnings_.push_back(
                    std::string("the peer took our ") + command_name(event.command) +
                    " after we had given up on it: it counts for nothing here, so the two sides "
                    "may now disagree");
                break;
            case SessionEvent::Kind::colour_clash:
                clash_ = "it waits for a game as we do";
                break;
        }
    }
}

void Link::take_own_move() {
    if (!own_pending_) return;
    own_pending_ = false;
    game_.ours(colour_, own_x_, own_y_);
}

void Link::take_move(std::uint16_t value) {
    int n = settings_.board_size;
    const MoveValue move = decode_move(value);
    const std::optional<rules::Point> point = rules::parse_gmp_point(move.point, n);
    if (!point) {
        warnings_.push_back("receivexy: ignored a move off the " + std::to_string(n) + "x" +
                            std::to_string(n) + " board (point " + std::to_string(move.point) +
                            ")");
        return;
    }
    // The peer's colour is the one we do not play; a peer may leave the
    // colour bit unset on its moves.
    Stone colour =
        colour_ != Stone::empty ? opponent(colour_) : (move.white ? Stone::white : Stone::black);
    game_.theirs(colour, point->x, point->y, "peer", warnings_);
}

bool Link::newgame(int colour) {
    if (colour != 1 && colour != 2)
        return fail("colour " + std::to_string(colour) + ": only 1 (Black) or 2 (White)");
    if (started_) return fail("a game has already started on this line");
    if (line_gone_) return fail(error_);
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

    colour_ = colour == 1 ? Stone::black : Stone::white;
    session_.set_colour(colour_);
    if (run_newgame(start, deadline, waited)) {
        started_ = true;
        return true;
    }
    session_.withdraw();  // a NEWGAME or a reply in flight is given up with the game
    return false;
}

bool Link::run_newgame(std::int64_t start, std::int64_t deadline, const std::string& waited) {
    bool proposed = false;
    if (colour_ == Stone::white) {
        // White waits for the peer's NEWGAME. A peer that waits too would
        // wait for ever: after a moment, ask its colour. A White says so (and
        // we refuse its answer, which tells it too); a copy of this library
        // that waits as White asks ours at the same moment, which both read
        // as the same news.
        const std::int64_t waiting_since = clock_.now_ms();  // the peer is connected
        while (!peer_newgame_) {
            std::int64_t now = clock_.now_ms();
            if (!clash_.empty()) return fail(same_colour(clash_));
            if (colour_answer_ >= 0 && !judge_colour(now, false)) return false;
            if (now >= deadline) return fail("no game proposed by the peer within " + waited);
            if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
            if (settings_.ask_peer_colour && !asked_colour_ && !colour_known_ &&
                now - waiting_since >= settings_.colour_question_ms && !session_.pending())
                ask_colour(now);
            if (!pump(std::min<std::int64_t>(deadline - now, 100)))
                return fail("waiting for the peer's NEWGAME: " + error_);
        }
    } else {
        // Black: take a game the peer has already proposed (GNU Go with no
        // fixed colour proposes at once), otherwise propose one ourselves,
        // once any reply of ours (to a White's colour question) is settled.
        if (!pump(0)) return fail(error_);
        proposed = !peer_newgame_;
    }
    last_activity_ms_ = clock_.now_ms();
    for (;;) {
        std::int64_t now = clock_.now_ms();
        if (proposed && !newgame_sent_ && !peer_newgame_ && !session_.pending()) {
            acknowledged_ = false;
            queries_answered_ = 0;  // a White's colour question came before the game
            session_.send(Command::newgame, 0, now);
            newgame_sent_ = true;
            if (!flush()) return fail(error_);
        }
        const std::string ended = peer_ended_setup();
        if (!ended.empty()) return fail(ended);
        int step = setup_step(now, proposed);
        if (step < 0) return false;
        if (step > 0) break;
        if (now >= deadline) {
            if (we_refused_) return fail(sizes_differ());
            std::string reason = "no answer from the peer within " + waited + size_hint();
            if (session_.peer_sent_newgame_in_conflict())
                reason += ": " + same_colour("it proposed a game too");
            return fail(reason);
        }
        if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
        if (!pump(std::min<std::int64_t>(deadline - now, 50))) {
            if (colour_last_answered_ && !colour_known_)
                return fail("during the set-up: " + error_ + " right after we told it we play " +
                            (colour_ == Stone::white ? "White" : "Black") +
                            "; it most likely plays " +
                            (colour_ == Stone::white ? "White" : "Black") + " too");
            return fail("during the set-up: " + error_ + size_hint());
        }
    }
    return true;
}

std::string Link::peer_ended_setup() const {
    if (newgame_denied_) return "the peer refused the game (it answered our NEWGAME with DENY)";
    if (!clash_.empty()) return same_colour(clash_);
    // Two proposers: each keeps its own NEWGAME, and the peer's comes again.
    if (session_.newgames_in_conflict() >= 2)
        return same_colour("it proposed a game too, and insists on it");
    return "";
}

void Link::ask_colour(std::int64_t now) {
    if (!session_.send(Command::query, query_colour, now)) return;
    asked_colour_ = true;
    flush();
}

bool Link::judge_colour(std::int64_t now, bool ask_size_next) {
    const int answer = colour_answer_;
    colour_answer_ = -1;
    asked_colour_ = false;
    const int ours = colour_ == Stone::white ? answer_white : answer_black;
    if (answer == ours) {
        // Refused, so that the peer learns it too; its OK is awaited a
        // moment, then newgame gives up either way.
        session_.refuse_answer(now, "it plays our colour too");
        flush();
        const std::int64_t until = now + 2000;
        while (session_.pending() && clock_.now_ms() < until && pump(50)) {
        }
        return fail(same_colour("it says so"));
    }
    colour_known_ = true;
    if (ask_size_next)
        ask_size(now, true);  // acknowledges the answer, as GNU Go's next question does
    else
        session_.accept_answer();
    if (flush()) return true;
    return fail("during the set-up: " + error_);
}

// The set-up after the NEWGAME: both sides must play on one board size.
// The side that does not know the peer's size asks for it (GNU Go and its
// kin ask ours in their own set-up and adopt it; a copy of this library asks
// nothing, so the proposer asks it). The asker judges the answer: a size
// left unset follows the peer's; a size set that differs is refused with a
// DENY. The refused side then asks in turn, to follow or to name both sizes,
// and its verdict tells the first side whether the peer followed.
int Link::setup_step(std::int64_t now, bool proposed) {
    if (!peer_newgame_ && !newgame_acked_) return 0;  // no game agreed yet
    if (colour_answer_ >= 0) {
        const bool size_next = settings_.ask_board_size && !size_known_ && !peer_asked_size_;
        if (!judge_colour(now, size_next)) return -1;
    }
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
    if (!game_.no_move_waiting()) return 1;  // the peer has started the game
    const bool peer_closed_setup = last_ack_explicit_ && last_acked_ == Command::answer;
    if (peer_asked_size_) return peer_closed_setup ? 1 : 0;  // it took charge of the size
    if (asked_size_ || asked_colour_) return 0;
    if (proposed && colour_known_ && !settings_.ask_board_size) return 1;
    // Nobody has asked: once the peer has closed its set-up, or is quiet,
    // ask its size. A peer that OKed our NEWGAME asks nothing; do not keep
    // it waiting. The proposer first asks the peer's colour (unless the peer
    // asked ours, and so judges it): two copies of this library that both
    // play Black never start. The size question then acknowledges the
    // answer, so that the peer, which is still in its set-up, does not take
    // an OK for the end of it.
    const bool just_oked = proposed && queries_answered_ == 0 && last_ack_explicit_;
    const int quiet_ms = just_oked ? settings_.settle_ms / 6 : settings_.settle_ms;
    if ((queries_answered_ > 0 && peer_closed_setup) || now - last_activity_ms_ >= quiet_ms) {
        if (proposed && settings_.ask_peer_colour && !peer_asked_colour_ && !colour_known_) {
            ask_colour(now);
            return 0;
        }
        if (!settings_.ask_board_size || size_known_) return 1;
        ask_size(now);
    }
    return 0;
}

void Link::ask_size(std::int64_t now, bool after_answer) {
    if (after_answer ? !session_.send_after_answer(Command::query, query_board_size, now)
                     : !session_.send(Command::query, query_board_size, now))
        return;
    asked_size_ = true;
    flush();
}

bool Link::judge_size(std::int64_t now) {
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
        session_.refuse_answer(now, "a board size we do not play");
        we_refused_ = true;
        peer_asked_size_ = false;  // from now on, a question means "tell me, to follow"
        refused_ms_ = now;
    }
    if (flush()) return true;
    return fail("during the set-up: " + error_ + size_hint());
}

// A peer that asked our size and then left (or fell silent) most likely
// plays on another size and would not take ours: CGoban 1 hangs up. Nothing
// here knows the peer's size then, so the failure says which size we
// answered and how to change it.
std::string Link::size_hint() const {
    if (!peer_asked_size_ || size_known_ || we_refused_) return "";
    const std::string board =
        std::to_string(settings_.board_size) + "x" + std::to_string(settings_.board_size);
    return " after it asked our board size (" + board +
           (settings_.board_size_set ? ", as DAZIDO_BOARDSIZE sets it"
                                     : ", the default: DAZIDO_BOARDSIZE is not set here") +
           "); if it plays on another size, set DAZIDO_BOARDSIZE to that size";
}

void Link::follow_size(int size) {
    const std::string board = std::to_string(size) + "x" + std::to_string(size);
    settings_.board_size = size;
    session_.set_board_size(size);
    game_.resize(size);
    notice("the peer plays on " + board + ": playing on " + board +
           " too (no board size is set here)");
}

std::string Link::sizes_differ() const {
    const std::string mine = std::to_string(settings_.board_size);
    const std::string theirs = std::to_string(peer_size_);
    return "the board sizes differ: " + mine + "x" + mine + " here, " + theirs + "x" + theirs +
           " for the peer";
}

bool Link::sendxy(int x, int y) {
    const std::string where = std::to_string(x) + "," + std::to_string(y);
    if (!started_) return fail("no game has started");
    if (line_gone_) return fail(error_);
    // After two passes in a row the game is over: GNU Go then acknowledges
    // nothing more, so a move would only wait out the time limit.
    if (game_.both_passed()) return fail("the game is over: both sides passed");
    // The peer's move may be in the line already: read it before judging.
    if (session_.to_move() != colour_ && !pump(0)) return fail(error_);
    if (session_.to_move() != colour_)
        return fail("move " + where + " refused: it is the peer's turn");
    MoveCheck check = game_.board().check(colour_, x, y);
    if (check != MoveCheck::legal)
        return fail("move " + where + " refused: " + move_check_text(check));

    const std::int64_t deadline = clock_.now_ms() + settings_.send_timeout_ms;
    const int n = settings_.board_size;
    const std::uint16_t value = encode_move({colour_ == Stone::white, rules::gmp_point({x, y}, n)});

    bool sent = false;
    for (;;) {
        std::int64_t now = clock_.now_ms();
        if (sent && acknowledged_ && last_acked_ == Command::move) break;
        if (yielded_) {
            sent = false;  // a conflict made us drop it: send it again
            yielded_ = false;
        }
        if (sent && denied_) {
            own_pending_ = false;  // refused: never played
            return fail("the peer refused the move " + where + " (it answered with DENY)");
        }
        if (!sent && !session_.pending()) {
            acknowledged_ = false;
            denied_ = false;
            own_pending_ = true;
            own_x_ = x;
            own_y_ = y;
            session_.send(Command::move, value, now);
            sent = true;
            if (!flush()) return give_up("sending " + where + ": " + error_);
            continue;
        }
        if (now >= deadline) {
            return give_up("no acknowledgement of " + where + " from the peer within " +
                           duration_text(settings_.send_timeout_ms) + " (" +
                           std::to_string(session_.resends()) + " resends)");
        }
        if (!pump(std::min<std::int64_t>(deadline - now, 100)))
            return give_up("sending " + where + ": " + error_);
    }
    return true;
}

bool Link::receivexy(int* x, int* y) {
    return game_.take(
        x, y, line_gone_, [this](int wait_ms) { pump(wait_ms); }, tell_);
}

}  // namespace dazido
