// The pure protocol session: sequence bits, acknowledgements, resends, conflicts.
#include "session.h"

namespace dazido {

namespace {

// Query ids whose answers we know (see the protocol note's query table).
constexpr std::uint16_t query_game = 0;
constexpr std::uint16_t query_handicap = 8;
constexpr std::uint16_t query_colour = 11;

}  // namespace

Session::Session(int board_size, PacketObserver* observer)
    : board_size_(board_size), observer_(observer) {}

void Session::observe_in(const Bytes4& bytes, const std::string& note) {
    if (observer_) observer_->on_packet(false, bytes, note);
}

void Session::transmit(const Bytes4& bytes, const std::string& note) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    if (observer_) observer_->on_packet(true, bytes, note);
}

void Session::receive(const std::uint8_t* data, std::size_t size, std::int64_t now_ms) {
    for (std::size_t i = 0; i < size; ++i) {
        switch (assembler_.push(data[i])) {
            case Assembler::Outcome::need_more:
                break;
            case Assembler::Outcome::packet:
                handle(assembler_.packet(), now_ms);
                break;
            case Assembler::Outcome::bad_checksum:
                // No negative acknowledgement exists: the sender's resend recovers.
                observe_in(assembler_.raw(), "bad checksum, dropped");
                break;
            case Assembler::Outcome::reserved_bit:
                observe_in(assembler_.raw(), "reserved bit set, dropped");
                break;
        }
    }
}

bool Session::send(Command command, std::uint16_t value, std::int64_t now_ms) {
    if (pending_) return false;
    my_seq_ = !my_seq_;
    pending_packet_ = Packet{my_seq_, peer_seq_, command, value};
    pending_bytes_ = encode(pending_packet_);
    pending_ = true;
    pending_is_reply_ = false;
    timer_.start(now_ms);
    transmit(pending_bytes_,
             describe(pending_packet_) + ", timeout " + std::to_string(timer_.wait_ms()) + " ms");
    return true;
}

void Session::reply(Command command, std::uint16_t value, std::int64_t now_ms) {
    send(command, value, now_ms);
    pending_is_reply_ = true;
}

void Session::tick(std::int64_t now_ms) {
    if (!pending_ || now_ms < timer_.due_ms()) return;
    const std::int64_t waited = timer_.wait_ms();
    timer_.backed_off(now_ms);
    transmit(pending_bytes_, describe(pending_packet_) + ", resend " + std::to_string(resends()) +
                                 ": no acknowledgement within " + std::to_string(waited) +
                                 " ms; timeout " + std::to_string(timer_.wait_ms()) + " ms");
}

std::int64_t Session::next_resend_ms() const { return pending_ ? timer_.due_ms() : -1; }

std::string Session::settle(std::int64_t now_ms, bool explicit_ok, Command by) {
    pending_ = false;
    if (pending_packet_.command == Command::newgame) game_open_ = true;
    const int copies = timer_.copies();
    // Some acknowledgements time the peer, not the line: that of our NEWGAME
    // (the peer may only now have started, or chosen its colour), and a
    // peer's MOVE or NEWGAME that acknowledges ours (it came after the
    // peer's own deliberation).
    const bool may_sample = pending_packet_.command != Command::newgame &&
                            (explicit_ok || (by != Command::move && by != Command::newgame));
    const std::int64_t sample = timer_.acknowledged(now_ms, may_sample);
    std::string note;
    if (sample >= 0)
        note = "; took " + std::to_string(sample) + " ms";
    else if (copies > 1)
        note = "; sent " + std::to_string(copies) + " times, no sample";
    else if (pending_packet_.command == Command::newgame)
        note = "; no sample (the peer's readiness)";
    else
        note = "; no sample (the peer's deliberation)";
    return note + "; " + timer_.describe();
}

bool Session::next_event(SessionEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

void Session::send_ok(const std::string& note) {
    transmit(encode(Packet{my_seq_, peer_seq_, Command::ok, ok_value}), "OK" + note);
}

std::uint16_t Session::answer_to(std::uint16_t query) const {
    switch (query) {
        case query_game:
            return 1;  // Go
        case query_rules:
            return 1;  // Japanese
        case query_handicap:
            return 1;  // none: an even game
        case query_board_size:
            return static_cast<std::uint16_t>(board_size_);
        case query_colour:  // the answerer's own colour: 1 White, 2 Black
            return colour_ == Stone::white ? 1 : colour_ == Stone::black ? 2 : 0;
        default:
            return 0;  // unknown, and "no" to extended-command queries
    }
}

void Session::handle(const Packet& packet, std::int64_t now_ms) {
    const Bytes4 bytes = encode(packet);
    const std::string meaning = describe(packet);

    if (packet.command == Command::ok) {
        if (pending_ && packet.ack == my_seq_) {
            observe_in(bytes, meaning + settle(now_ms, true, Command::ok));
            push({SessionEvent::Kind::acknowledged, 0, true, pending_packet_.command});
        } else {
            observe_in(bytes, meaning + ", stale, ignored");
        }
        return;
    }

    if (packet.command == Command::move && moves_need_a_game_ && !game_open_) {
        // Left in the line by the last game (a resend into a reused serial
        // line): not acted on, not acknowledged, and it moves no sequence bit,
        // so the new peer's first command is still new to us.
        observe_in(bytes, meaning + ", before the game was set up, ignored");
        return;
    }

    if (packet.seq == peer_seq_) {
        // The peer missed our acknowledgement. If that acknowledgement was a
        // reply (ANSWER, DENY) still waiting for its own OK, send that reply
        // again: an OK here would read as "no answer" to a QUERY.
        if (pending_ && pending_is_reply_) {
            observe_in(bytes, meaning + ", duplicate, reply sent again");
            timer_.restarted(now_ms);
            transmit(pending_bytes_, describe(pending_packet_) + ", resend " +
                                         std::to_string(resends()) +
                                         ": the peer repeated its command");
        } else {
            observe_in(bytes, meaning + ", duplicate, acknowledged again");
            send_ok(" (duplicate)");
        }
        return;
    }

    if (pending_ && packet.ack != my_seq_) {
        // Both sides sent a command at once.
        if (colour_ == Stone::black) {
            conflict_newgame_ = packet.command == Command::newgame;
            observe_in(bytes, meaning + ", conflict: ours stands, theirs ignored");
            return;
        }
        observe_in(bytes, meaning + ", conflict: ours dropped, theirs accepted");
        pending_ = false;
        timer_.stopped();
        my_seq_ = !my_seq_;
        SessionEvent dropped{SessionEvent::Kind::yielded, pending_packet_.value, false,
                             pending_packet_.command};
        push(dropped);
        handle_new_command(packet, now_ms);
        return;
    }

    if (pending_) {
        observe_in(bytes, meaning + ", acknowledges ours" + settle(now_ms, false, packet.command));
        push({SessionEvent::Kind::acknowledged, 0, false, pending_packet_.command});
    } else {
        observe_in(bytes, meaning);
    }
    handle_new_command(packet, now_ms);
}

void Session::handle_new_command(const Packet& packet, std::int64_t now_ms) {
    peer_seq_ = packet.seq;
    switch (packet.command) {
        case Command::query:
            reply(Command::answer, answer_to(packet.value), now_ms);
            push({SessionEvent::Kind::query, packet.value});
            return;
        case Command::undo:
        case Command::extended:
            // Neither can be passed on through the library's calls: refused
            // here, with nothing for the layer above.
            reply(Command::deny, 0, now_ms);
            return;
        case Command::newgame:
            game_open_ = true;
            send_ok("");
            push({SessionEvent::Kind::newgame});
            return;
        case Command::move:
            send_ok("");
            push({SessionEvent::Kind::move, packet.value});
            return;
        case Command::answer:
            if (!judge_answers_) send_ok("");
            push({SessionEvent::Kind::answer, packet.value});
            return;
        case Command::deny:
            send_ok("");
            push({SessionEvent::Kind::denied, packet.value});
            return;
        case Command::ok:
            return;  // handled by the caller
    }
}

}  // namespace dazido
