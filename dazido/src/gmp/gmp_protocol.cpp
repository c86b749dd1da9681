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
              settings.settle_ms}) {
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
        if (sizes_.observe(event)) session_.accept_answer();  // an answer not of the set-up
        switch (event.kind) {
            case SessionEvent::Kind::acknowledged:
                acknowledged_ = true;
                last_acked_ = event.command;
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
            case SessionEvent::Kind::denied:
                denied_ = true;
                break;
            case SessionEvent::Kind::yielded:
                yielded_ = true;
                break;
            case SessionEvent::Kind::query:
                // The session answered it; the rules are the one answer
                // the peer can stop over (see rules_agreed).
                if (event.value == query_rules) events().rules_agreed("Japanese");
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
    sizes_.activity(clock_.now_ms());
    for (;;) {
        std::int64_t now = clock_.now_ms();
        int step = setup_step(now, proposed);
        if (step < 0) return false;
        if (step > 0) break;
        if (now >= deadline) {
            if (sizes_.refused_peer()) return fail(sizes_.sizes_differ());
            std::string reason = "no answer from the peer within " + waited + sizes_.hint();
            if (session_.peer_sent_newgame_in_conflict())
                reason += " (it proposed a game too: does it also play Black?)";
            return fail(reason);
        }
        if (now - start >= settings_.notice_after_ms) tell_wait(settings_.wait_notice, waited);
        if (!read_line(std::min<std::int64_t>(deadline - now, 50)))
            return fail("during the set-up: " + error() + sizes_.hint());
    }
    return true;
}

// One step of the board-size agreement (size_agreement.h), done on the line.
int GmpProtocol::setup_step(std::int64_t now, bool proposed) {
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
            session_.refuse_answer(now);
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
            if (session_.send(Command::query, query_board_size, now)) {
                sizes_.asked();
                flush();
            }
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
    return std::make_unique<Game>(
        std::make_unique<GmpProtocol>(transport, clock, settings, observer), clock,
        settings.board_size, settings.poll_ms, record);
}

}  // namespace dazido
