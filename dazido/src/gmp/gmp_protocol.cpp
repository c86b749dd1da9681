// SPDX-License-Identifier: MIT
// The blocking game over one line: newgame, sendxy and receivexy on the session.
#include "gmp_protocol.h"

#include <algorithm>
#include <optional>

#include "coordinates.h"

namespace dazido {

GmpProtocol::GmpProtocol(Transport& transport, Clock& clock, const GmpSettings& settings,
                         PacketObserver* observer)
    : transport_(transport),
      clock_(clock),
      settings_(settings),
      session_(settings.board_size, observer),
      sizes_({settings.board_size, settings.board_size_set, settings.ask_board_size,
              settings.settle_ms, settings.ask_peer_colour}) {
    session_.set_resend_limits(settings.first_resend_ms, settings.longest_resend_ms);
    session_.set_judge_answers(true);  // the answers to our colour and size queries are judged here
    session_.set_moves_need_a_game(true);
}

bool GmpProtocol::give_up(const std::string& reason) {
    session_.withdraw();
    own_pending_ = false;
    return fail(reason);
}

std::string GmpProtocol::same_colour(const std::string& how) const {
    const std::string ours = colour_ == Stone::white ? "White" : "Black";
    return "we play " + ours + " and the peer plays " + ours + " too (" + how +
           "): one side must play " + (colour_ == Stone::white ? "Black" : "White");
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
        sizes_.activity(now);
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
        if (event.kind == SessionEvent::Kind::answer && event.about == query_colour) {
            colour_answer_ = event.value;  // judged in the set-up
            continue;
        }
        if (sizes_.observe(event)) session_.accept_answer();  // an answer not of the set-up
        switch (event.kind) {
            case SessionEvent::Kind::acknowledged:
                acknowledged_ = true;
                last_acked_ = event.command;
                // Our move counts from its acknowledgement: a peer's move
                // read in the same pump comes after it. A DENY is no
                // acknowledgement, and a withdrawn move's late OK is not
                // reported as one: neither plays the move.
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
                colour_last_answered_ = event.value == query_colour;
                // The session answered it; the rules are the one answer
                // the peer can stop over (see rules_agreed).
                if (event.value == query_rules) events().rules_agreed("Japanese");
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
                        // The peer refused our answer to its colour question
                        // (the size is the agreement's).
                        if (event.about == query_colour)
                            clash_ = "it refused our answer to its colour question";
                        break;
                    case Command::query:
                        if (event.value == query_colour) {
                            asked_colour_ = false;  // a peer that answers no queries
                            colour_known_ = true;
                        }
                        break;
                    default:
                        break;
                }
                break;
            case SessionEvent::Kind::yielded:
                yielded_ = true;
                if (event.command == Command::query && event.value == query_colour)
                    asked_colour_ = false;
                break;
            case SessionEvent::Kind::refused:
                if (event.command == Command::undo)
                    events().warning("the peer asked to take back " + std::to_string(event.value) +
                                     " move(s); refused: moves cannot be taken back here");
                break;
            case SessionEvent::Kind::withdrawn_taken:
                events().warning(std::string("the peer took our ") + command_name(event.command) +
                                 " after we had given up on it: it counts for nothing here, so "
                                 "the two sides may now disagree");
                break;
            case SessionEvent::Kind::colour_clash:
                clash_ = "it waits for a game as we do";
                break;
            case SessionEvent::Kind::answer:
                break;
        }
    }
}

void GmpProtocol::take_move(std::uint16_t value) {
    const int n = sizes_.board_size();
    const MoveValue move = decode_move(value);
    const std::optional<rules::Point> point = rules::parse_gmp_point(move.point, n);
    if (!point) {
        events().warning("receivexy: ignored a move off the " + std::to_string(n) + "x" +
                         std::to_string(n) + " board (point " + std::to_string(move.point) + ")");
        return;
    }
    // The peer's colour is the one we do not play (a peer may leave the
    // colour bit unset on its moves), so only the point is read.
    sizes_.peer_moved();
    events().peer_moved(point->x, point->y);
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
    if (run_setup(start, deadline, waited)) return true;
    session_.withdraw();  // a NEWGAME or a reply in flight is given up with the game
    return false;
}

bool GmpProtocol::run_setup(std::int64_t start, std::int64_t deadline, const std::string& waited) {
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
            if (!read_line(std::min<std::int64_t>(deadline - now, 100)))
                return fail("waiting for the peer's NEWGAME: " + error());
        }
    } else {
        // Black: take a game the peer has already proposed (GNU Go with no
        // fixed colour proposes at once), otherwise propose one ourselves,
        // once any reply of ours (to a White's colour question) is settled.
        if (!read_line(0)) return fail(error());
        proposed = !peer_newgame_;
    }
    sizes_.activity(clock_.now_ms());
    for (;;) {
        std::int64_t now = clock_.now_ms();
        if (proposed && !newgame_sent_ && !peer_newgame_ && !session_.pending()) {
            acknowledged_ = false;
            sizes_.newgame_sent();
            session_.send(Command::newgame, 0, now);
            newgame_sent_ = true;
            if (!flush()) return fail(error());
        }
        const std::string ended = peer_ended_setup();
        if (!ended.empty()) return fail(ended);
        int step = setup_step(now, proposed);
        if (step < 0) return false;
        if (step > 0) break;
        if (now >= deadline) {
            if (sizes_.refused_peer()) return fail(sizes_.sizes_differ());
            std::string reason = "no answer from the peer within " + waited + sizes_.hint();
            if (session_.peer_sent_newgame_in_conflict())
                reason += ": " + same_colour("it proposed a game too");
            return fail(reason);
        }
        if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
        if (!read_line(std::min<std::int64_t>(deadline - now, 50))) {
            if (colour_last_answered_ && !colour_known_) {
                const char* ours = colour_ == Stone::white ? "White" : "Black";
                return fail("during the set-up: " + error() + " right after we told it we play " +
                            ours + "; it most likely plays " + ours + " too");
            }
            return fail("during the set-up: " + error() + sizes_.hint());
        }
    }
    return true;
}

std::string GmpProtocol::peer_ended_setup() const {
    if (newgame_denied_) return "the peer refused the game (it answered our NEWGAME with DENY)";
    if (!clash_.empty()) return same_colour(clash_);
    // Two proposers: each keeps its own NEWGAME, and the peer's comes again.
    if (session_.newgames_in_conflict() >= 2)
        return same_colour("it proposed a game too, and insists on it");
    return "";
}

void GmpProtocol::ask_colour(std::int64_t now) {
    if (!session_.send(Command::query, query_colour, now)) return;
    asked_colour_ = true;
    sizes_.asked_colour();
    flush();
}

bool GmpProtocol::judge_colour(std::int64_t now, bool ask_size_next) {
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
        while (session_.pending() && clock_.now_ms() < until && read_line(50)) {
        }
        return fail(same_colour("it says so"));
    }
    colour_known_ = true;
    sizes_.colour_settled();
    if (ask_size_next)
        ask_size(now, true);  // acknowledges the answer, as GNU Go's next question does
    else
        session_.accept_answer();
    if (flush()) return true;
    return fail("during the set-up: " + error());
}

void GmpProtocol::ask_size(std::int64_t now, bool after_answer) {
    if (after_answer ? !session_.send_after_answer(Command::query, query_board_size, now)
                     : !session_.send(Command::query, query_board_size, now))
        return;
    sizes_.asked();
    flush();
}

// One step of the board-size agreement (size_agreement.h), done on the line.
int GmpProtocol::setup_step(std::int64_t now, bool proposed) {
    if (colour_answer_ >= 0 && (peer_newgame_ || newgame_sent_)) {
        if (!judge_colour(now, sizes_.size_question_due())) return -1;
    }
    const SizeAgreement::Verdict verdict = sizes_.judge(now);
    switch (verdict) {
        case SizeAgreement::Verdict::none:
            break;
        case SizeAgreement::Verdict::follow: {
            const int size = sizes_.board_size();
            const std::string board = std::to_string(size) + "x" + std::to_string(size);
            session_.set_board_size(size);
            events().board_resized(size);
            events().notice("the peer plays on " + board + ": playing on " + board +
                            " too (no board size is set here)");
            session_.accept_answer();
            break;
        }
        case SizeAgreement::Verdict::accept:
            session_.accept_answer();
            break;
        case SizeAgreement::Verdict::refuse:
            session_.refuse_answer(now, "a board size we do not play");
            break;
    }
    if (verdict != SizeAgreement::Verdict::none && !flush()) {
        fail("during the set-up: " + error() + sizes_.hint());
        return -1;
    }
    switch (sizes_.next(now, session_.pending(), proposed)) {
        case SizeAgreement::Step::read_on:
            return 0;
        case SizeAgreement::Step::ask:
            ask_size(now, false);
            return 0;
        case SizeAgreement::Step::ask_colour:
            ask_colour(now);
            return 0;
        case SizeAgreement::Step::start:
            return 1;
        case SizeAgreement::Step::sizes_differ:
            break;
    }
    fail(sizes_.sizes_differ());
    return -1;
}

bool GmpProtocol::send_move(int x, int y) {
    const std::string where = std::to_string(x) + "," + std::to_string(y);

    const std::int64_t deadline = clock_.now_ms() + settings_.send_timeout_ms;
    const int n = sizes_.board_size();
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
            if (!flush()) return give_up("sending " + where + ": " + error());
            continue;
        }
        if (now >= deadline) {
            return give_up("no acknowledgement of " + where + " from the peer within " +
                           duration_text(settings_.send_timeout_ms) + " (" +
                           std::to_string(session_.resends()) + " resends)");
        }
        if (!read_line(std::min<std::int64_t>(deadline - now, 100)))
            return give_up("sending " + where + ": " + error());
    }
    return true;
}

std::unique_ptr<Game> gmp_game(Transport& transport, Clock& clock, const GmpSettings& settings,
                               PacketObserver* observer, GameRecord* record) {
    return std::make_unique<Game>(
        std::make_unique<GmpProtocol>(transport, clock, settings, observer), clock,
        settings.board_size, settings.poll_ms, record);
}

}  // namespace dazido
