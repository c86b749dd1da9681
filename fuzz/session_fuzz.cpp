// SPDX-License-Identifier: MIT
// The packet assembler and the protocol session against arbitrary bytes from
// the peer, mixed with our own commands and the passing of time. Checked
// after every single byte, against a framing rule restated here:
// - the session answers (sends anything at all) only on the byte that
//   completes a packet with a good checksum and a clear reserved bit: a
//   corrupt or partial packet is never acknowledged;
// - what it sends is whole, valid packets;
// - a peer command is passed up at most once per packet, with the packet's
//   own command and value (a move unaltered), and only when its sequence bit
//   differs from that of the last command passed up: a resent duplicate is
//   never delivered twice;
// - "acknowledged" comes only while one of our commands is pending.
//
// Input layout: a script of operations, each an opcode byte and its operands:
//   0x00-0x3F  feed the next 1 + (op & 0x3F) bytes as they stand
//   0x40-0x5F  feed one well-formed packet from the next 2 bytes
//              (seq, ack, command, value), its checksum made right
//   0x60-0x7F  the same packet with one byte corrupted (next 3 bytes)
//   0x80-0xBF  time passes: (op & 0x3F) * 250 ms, then a resend check
//   0xC0-0xDF  we send a MOVE of the value in the next 2 bytes (if idle)
//   0xE0-0xFF  we send a QUERY or NEWGAME (op & 1), or change colour (op & 6)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fault.h"
#include "packet.h"
#include "session.h"

namespace {

using dazido::Command;
using dazido::Session;
using dazido::SessionEvent;

constexpr fuzz::Fault fault{"session"};

// The framing rule: 0x00-0x03 start a packet, bytes with bit 7 set continue
// one, any other byte breaks it.
struct Framer {
    std::uint8_t bytes[4] = {};
    int count = 0;

    // True when `b` completes a packet; `*valid` then says whether its
    // checksum is right and its reserved bit clear.
    bool push(std::uint8_t b, bool* valid) {
        if (b < 4) {
            bytes[0] = b;
            count = 1;
            return false;
        }
        if (b < 0x80 || count == 0) {
            count = 0;
            return false;
        }
        bytes[count++] = b;
        if (count < 4) return false;
        count = 0;
        unsigned sum = (bytes[0] + bytes[2] + bytes[3]) % 128;
        *valid = bytes[1] == (0x80 | sum) && (bytes[2] & 0x08) == 0;
        return true;
    }
    bool seq() const { return bytes[0] & 1; }
    Command command() const { return static_cast<Command>((bytes[2] >> 4) & 7); }
    std::uint16_t value() const {
        return static_cast<std::uint16_t>(((bytes[2] & 7) << 7) | (bytes[3] & 0x7F));
    }
};

Command command_of(SessionEvent::Kind kind) {
    switch (kind) {
        case SessionEvent::Kind::newgame:
            return Command::newgame;
        case SessionEvent::Kind::move:
            return Command::move;
        case SessionEvent::Kind::query:
            return Command::query;
        case SessionEvent::Kind::answer:
            return Command::answer;
        case SessionEvent::Kind::denied:
            return Command::deny;
        default:
            return Command::ok;  // not a peer command
    }
}

class Checker {
  public:
    void feed(std::uint8_t b) {
        bool was_pending = session_.pending();
        bool valid = false;
        bool complete = framer_.push(b, &valid);
        session_.receive(&b, 1, now_);
        std::vector<std::uint8_t>& out = session_.output();
        if (!(complete && valid) && !out.empty())
            fault("sent something for a corrupt or partial packet", b);
        if (out.size() > 4)
            fault("more than one packet sent for one received", static_cast<long>(out.size()));
        check_output();

        SessionEvent event;
        int commands = 0;
        while (session_.next_event(event)) {
            if (event.kind == SessionEvent::Kind::acknowledged) {
                if (!was_pending) fault("acknowledged with nothing pending", 0);
                continue;
            }
            if (event.kind == SessionEvent::Kind::yielded) {
                if (!was_pending) fault("yielded with nothing pending", 0);
                continue;
            }
            // A DENY that refuses our pending command settles it, as an
            // acknowledgement would; its value is the refused command's.
            if (event.kind == SessionEvent::Kind::denied && event.command != Command::ok) {
                if (!was_pending) fault("refused with nothing pending", 0);
                last_seq_ = framer_.seq();
                continue;
            }
            // Crossing colour questions: the peer's is not accepted.
            if (event.kind == SessionEvent::Kind::colour_clash) {
                if (!was_pending) fault("colour clash with nothing pending", 0);
                continue;
            }
            if (!(complete && valid))
                fault("an event without a valid packet", static_cast<long>(event.kind));
            if (++commands > 1) fault("one packet passed up twice", static_cast<long>(event.kind));
            // A refusal (a DENY of ours) names the peer's command it refused.
            bool refused = event.kind == SessionEvent::Kind::refused;
            if (!refused && command_of(event.kind) != framer_.command())
                fault("event of another command", static_cast<long>(event.kind));
            if (event.kind != SessionEvent::Kind::newgame && event.value != framer_.value())
                fault("value altered", event.value);
            if (framer_.seq() == last_seq_) fault("a duplicate passed up again", event.value);
            last_seq_ = framer_.seq();
        }
    }

    void pass_time(std::int64_t ms) {
        now_ += ms;
        session_.tick(now_);
        if (session_.output().size() > 4) fault("resend of more than one packet", 0);
        check_output();
        drain_quietly();
    }

    void send(Command command, std::uint16_t value) {
        bool was_pending = session_.pending();
        bool sent = session_.send(command, value, now_);
        if (sent == was_pending) fault("send accepted while busy, or refused while idle", 0);
        if (session_.output().size() != (sent ? 4u : 0u)) fault("send wrote the wrong amount", 0);
        check_output();
    }

    void set_colour(int choice) {
        session_.set_colour(choice == 1   ? dazido::Stone::black
                            : choice == 2 ? dazido::Stone::white
                                          : dazido::Stone::empty);
    }

  private:
    // Every packet we send must pass our own framing rule.
    void check_output() {
        std::vector<std::uint8_t>& out = session_.output();
        Framer check;
        for (std::size_t i = 0; i < out.size(); ++i) {
            bool valid = false;
            bool complete = check.push(out[i], &valid);
            if ((i % 4 == 3) != complete || (complete && !valid))
                fault("sent a malformed packet", static_cast<long>(i));
        }
        out.clear();
    }
    void drain_quietly() {
        SessionEvent event;
        while (session_.next_event(event)) {
        }
    }

    Session session_{19};
    Framer framer_;
    bool last_seq_ = false;  // a fresh session has accepted "sequence bit 0"
    std::int64_t now_ = 1000;
};

dazido::Bytes4 packet_from(std::uint8_t a, std::uint8_t b) {
    dazido::Packet p;
    p.seq = a & 1;
    p.ack = (a >> 1) & 1;
    p.command = static_cast<Command>((a >> 2) & 7);
    p.value = static_cast<std::uint16_t>(((a >> 5) << 7 | (b & 0x7F)) & 0x3FF);
    return dazido::encode(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Checker checker;
    std::size_t i = 0;
    auto operand = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        std::uint8_t op = data[i++];
        if (op < 0x40) {
            for (int n = 0; n <= (op & 0x3F) && i < size; ++n) checker.feed(data[i++]);
        } else if (op < 0x60) {
            std::uint8_t a = operand(), b = operand();
            for (std::uint8_t byte : packet_from(a, b)) checker.feed(byte);
        } else if (op < 0x80) {
            std::uint8_t a = operand(), b = operand(), c = operand();
            dazido::Bytes4 bytes = packet_from(a, b);
            bytes[c & 3] = static_cast<std::uint8_t>(bytes[c & 3] ^ (1u << ((c >> 2) & 7)));
            for (std::uint8_t byte : bytes) checker.feed(byte);
        } else if (op < 0xC0) {
            checker.pass_time((op & 0x3F) * 250);
        } else if (op < 0xE0) {
            std::uint8_t a = operand(), b = operand();
            checker.send(Command::move, static_cast<std::uint16_t>((a << 8 | b) & 0x3FF));
        } else if (op & 6) {
            checker.set_colour((op >> 1) & 3);
        } else {
            checker.send((op & 1) ? Command::query : Command::newgame, 0);
        }
    }
    return 0;
}
