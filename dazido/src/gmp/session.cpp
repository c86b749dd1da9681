// SPDX-License-Identifier: MIT
// The pure protocol session: sequence bits, acknowledgements, resends, conflicts.
#include "session.h"

namespace dazido {

namespace {

// Query ids whose answers we know (see the protocol note's query table).
constexpr std::uint16_t query_game = 0;
constexpr std::uint16_t query_handicap = 8;

const char* colour_letter(Stone colour) { return colour == Stone::white ? "W" : "B"; }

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
    if (doubt_) {
        // See doubt_: the probe goes first, with the withdrawn command's bit.
        queued_ = true;
        queued_command_ = command;
        queued_value_ = value;
        probing_ = true;
        my_seq_ = !my_seq_;
        return send_command(Command::query, query_game, now_ms,
                            "; probe: did the peer get our withdrawn " +
                                std::string(command_name(withdrawn_.command)) + "?");
    }
    return send_command(command, value, now_ms, "");
}

bool Session::send_command(Command command, std::uint16_t value, std::int64_t now_ms,
                           const std::string& why) {
    my_seq_ = !my_seq_;
    pending_packet_ = Packet{my_seq_, peer_seq_, command, value};
    pending_bytes_ = encode(pending_packet_);
    pending_ = true;
    pending_is_reply_ = false;
    pending_about_ = 0;
    timer_.start(now_ms);
    transmit(pending_bytes_, describe(pending_packet_) + why + ", timeout " +
                                 std::to_string(timer_.wait_ms()) + " ms");
    return true;
}

void Session::reply(Command command, std::uint16_t value, std::int64_t now_ms,
                    const std::string& why) {
    // A new peer command settles our pending one (or yields it) first.
    if (pending_) return;
    send_command(command, value, now_ms, why);
    pending_is_reply_ = true;
}

void Session::withdraw() {
    answer_held_ = false;  // no verdict will come: its copies are OKed from now on
    if (!pending_) return;
    pending_ = false;
    timer_.stopped();
    queued_ = false;
    if (!probing_) withdrawn_ = pending_packet_;
    probing_ = false;
    doubt_ = true;
    if (observer_)
        observer_->on_note("withdrawn: " + describe(pending_packet_) +
                           " (not sent again; an acknowledgement, if one comes, changes nothing)");
}

void Session::probe_settled(bool taken) {
    // The waiting command goes once the packet is handled (see handle()).
    probing_ = false;
    doubt_ = false;
    if (taken)
        push({SessionEvent::Kind::withdrawn_taken, withdrawn_.value, false, withdrawn_.command});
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
    if (pending_packet_.command == Command::newgame) open_game();
    if (pending_packet_.command == Command::move)
        played_a_move((pending_packet_.value & 0x1FF) == 0);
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

void Session::open_game() {
    game_open_ = true;
    to_move_ = Stone::black;  // an even game: Black moves first
    passes_in_a_row_ = 0;
    colour_bit_told_ = false;
}

void Session::played_a_move(bool pass) {
    to_move_ = opponent(to_move_);
    passes_in_a_row_ = pass ? passes_in_a_row_ + 1 : 0;
}

std::string Session::cannot_take(const Packet& packet) const {
    switch (packet.command) {
        case Command::newgame:
            return game_open_ ? "a game is already set up" : "";
        case Command::move: {
            const int point = packet.value & 0x1FF;
            if (point > board_size_ * board_size_) {
                const std::string n = std::to_string(board_size_);
                return "point " + std::to_string(point) + " is off the " + n + "x" + n + " board";
            }
            // After two passes in a row the game is over; GNU Go then sends
            // one more pass, out of turn, and waits: it is taken as before.
            if (game_open_ && colour_ != Stone::empty && to_move_ == colour_ &&
                passes_in_a_row_ < 2)
                return std::string("out of turn: it is our move (") + colour_letter(colour_) + ")";
            return "";
        }
        case Command::undo:
            return "UNDO: moves cannot be taken back through the library's calls";
        case Command::extended:
            return "EXTENDED: no extended commands here";
        default:
            return "";
    }
}

std::string Session::colour_bit_remark(const Packet& packet) {
    if (packet.command != Command::move || colour_ == Stone::empty || colour_bit_told_) return "";
    const Stone mover = opponent(colour_);
    const Stone bit = (packet.value & 0x200) ? Stone::white : Stone::black;
    if (bit == mover) return "";
    colour_bit_told_ = true;
    return std::string(", its colour bit says ") + colour_letter(bit) + ": taken as " +
           colour_letter(mover) + "'s move (the bit is ignored, as GNU Go ignores it; said once " +
           "a game)";
}

void Session::handle(const Packet& packet, std::int64_t now_ms) {
    handle_packet(packet, now_ms);
    answered_query_ = -1;
    if (queued_ && !probing_ && !pending_) {
        queued_ = false;
        send_command(queued_command_, queued_value_, now_ms, "");
    }
}

void Session::handle_packet(const Packet& packet, std::int64_t now_ms) {
    const Bytes4 bytes = encode(packet);
    const std::string meaning = describe(packet);
    const std::string withdrawn = withdrawn_.command == Command::ok ? "" : describe(withdrawn_);

    if (packet.command == Command::ok) {
        if (pending_ && packet.ack == my_seq_ && probing_) {
            // A duplicate's OK: the peer had the withdrawn command.
            pending_ = false;
            timer_.stopped();
            observe_in(bytes, meaning + ", a duplicate's: the peer had our withdrawn " + withdrawn +
                                  "; not played here");
            probe_settled(true);
        } else if (pending_ && packet.ack == my_seq_) {
            observe_in(bytes, meaning + settle(now_ms, true, Command::ok));
            push({SessionEvent::Kind::acknowledged, 0, true, pending_packet_.command});
        } else if (doubt_ && !probing_ && packet.ack == my_seq_) {
            observe_in(bytes, meaning + ", acknowledges our withdrawn " + withdrawn +
                                  ": the peer took it; not played here");
            doubt_ = false;
            push(
                {SessionEvent::Kind::withdrawn_taken, withdrawn_.value, false, withdrawn_.command});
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
        if (answer_held_) {
            observe_in(bytes, meaning + ", duplicate, awaits our verdict on it");
        } else if (pending_ && pending_is_reply_) {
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
            if (conflict_newgame_) ++conflict_newgames_;
            observe_in(bytes, meaning + ", conflict: ours stands, theirs ignored");
            return;
        }
        if (!game_open_ && packet.command == Command::query && packet.value == query_colour &&
            pending_packet_.command == Command::query && pending_packet_.value == query_colour) {
            // Only a side that waits for a game as White asks this before
            // any NEWGAME: both of us do. Neither answers; both give up.
            observe_in(bytes, meaning + ", conflict: both sides ask the other's colour before " +
                                  "any game, so both wait as White");
            push({SessionEvent::Kind::colour_clash, answer_white});
            return;
        }
        observe_in(bytes, meaning + ", conflict: ours dropped, theirs accepted");
        pending_ = false;
        timer_.stopped();
        my_seq_ = !my_seq_;
        SessionEvent dropped{SessionEvent::Kind::yielded, pending_packet_.value, false,
                             pending_packet_.command};
        if (probing_) {
            // The peer's command does not acknowledge the withdrawn bit: it
            // never got that command, and our next one uses that bit again.
            probing_ = false;
            doubt_ = false;
            dropped = {SessionEvent::Kind::yielded, queued_value_, false, queued_command_};
            queued_ = false;
        }
        push(dropped);
        // What we cannot take is refused here too, never left unanswered.
        handle_new_command(packet, now_ms, cannot_take(packet));
        return;
    }

    // A new peer command.
    std::string note;
    if (doubt_ && !probing_) {
        // Its acknowledgement bit says whether it took our withdrawn command.
        doubt_ = false;
        if (packet.ack == my_seq_) {
            note =
                ", acknowledges our withdrawn " + withdrawn + ": the peer took it; not played here";
            push(
                {SessionEvent::Kind::withdrawn_taken, withdrawn_.value, false, withdrawn_.command});
        } else {
            my_seq_ = !my_seq_;  // the withdrawn command's bit is unused: our next one takes it
        }
    }
    if (pending_ && probing_) {
        pending_ = false;
        timer_.stopped();
        if (packet.command == Command::answer || packet.command == Command::deny) {
            observe_in(bytes, meaning + ", takes our probe as new: the peer never got our " +
                                  "withdrawn " + withdrawn);
            peer_seq_ = packet.seq;
            send_ok("");
            probe_settled(false);
            return;
        }
        note = ", acknowledges our probe's bit: the peer had our withdrawn " + withdrawn +
               "; not played here";
        probe_settled(true);
    } else if (pending_ && packet.command == Command::deny) {
        // A refusal acknowledges our command too, but settles it as refused:
        // what it refused never happened.
        pending_ = false;
        timer_.stopped();
        observe_in(bytes, meaning + ", refuses ours (" + describe(pending_packet_) + ")");
        peer_seq_ = packet.seq;
        send_ok("");
        push({SessionEvent::Kind::denied, pending_packet_.value, false, pending_packet_.command,
              pending_is_reply_ ? pending_about_ : pending_packet_.value});
        return;
    } else if (pending_) {
        if (pending_packet_.command == Command::query) answered_query_ = pending_packet_.value;
        note = ", acknowledges ours" + settle(now_ms, false, packet.command);
        push({SessionEvent::Kind::acknowledged, 0, false, pending_packet_.command});
    }
    const std::string why = cannot_take(packet);
    if (why.empty()) note += colour_bit_remark(packet);
    observe_in(bytes, meaning + note + (why.empty() ? "" : "; " + why + ": refused"));
    handle_new_command(packet, now_ms, why);
}

void Session::handle_new_command(const Packet& packet, std::int64_t now_ms,
                                 const std::string& why) {
    peer_seq_ = packet.seq;
    if (!why.empty()) {
        // What we cannot take is refused, never OKed: an OK would tell the
        // peer it happened.
        reply(Command::deny, 0, now_ms, " (" + describe(packet) + ": " + why + ")");
        push({SessionEvent::Kind::refused, packet.value, false, packet.command});
        return;
    }
    switch (packet.command) {
        case Command::query:
            reply(Command::answer, answer_to(packet.value), now_ms);
            pending_about_ = packet.value;
            push({SessionEvent::Kind::query, packet.value});
            return;
        case Command::undo:
        case Command::extended:
            return;  // refused above
        case Command::newgame:
            open_game();
            send_ok("");
            push({SessionEvent::Kind::newgame});
            return;
        case Command::move:
            played_a_move((packet.value & 0x1FF) == 0);
            send_ok("");
            push({SessionEvent::Kind::move, packet.value});
            return;
        case Command::answer: {
            SessionEvent event{SessionEvent::Kind::answer, packet.value};
            event.about =
                answered_query_ < 0 ? 0xFFFF : static_cast<std::uint16_t>(answered_query_);
            if (judge_answers_)
                answer_held_ = true;
            else
                send_ok("");
            push(event);
            return;
        }
        case Command::deny:
            send_ok("");
            push({SessionEvent::Kind::denied, packet.value});
            return;
        case Command::ok:
            return;  // handled by the caller
    }
}

}  // namespace dazido
