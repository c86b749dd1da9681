// Packet encoding and the incremental assembler, from tables of bytes taken
// from live exchanges with GNU Go.
#include "packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_peer.h"

namespace {

using dazido::Assembler;
using dazido::Command;
using dazido::Packet;
using dazido_test::bytes;

struct Encoded {
    Packet packet;
    const char* hex;
};

// Each of these was seen on the wire (sent by GNU Go or accepted by it).
const Encoded wire_packets[] = {
    {{false, false, Command::move, 301}, "00 ff d2 ad"},        // B Q16
    {{true, false, Command::move, 0x200 | 61}, "01 92 d4 bd"},  // W D4
    {{true, true, Command::move, 73}, "03 9c d0 c9"},           // B Q4
    {{true, true, Command::move, 0}, "03 d3 d0 80"},            // B pass
    {{true, false, Command::newgame, 0}, "01 a1 a0 80"},
    {{true, true, Command::query, 7}, "03 ba b0 87"},
    {{false, true, Command::answer, 1}, "02 c3 c0 81"},
    {{true, false, Command::answer, 19}, "01 d4 c0 93"},
    {{false, false, Command::ok, dazido::ok_value}, "00 86 87 ff"},
    {{true, true, Command::ok, dazido::ok_value}, "03 89 87 ff"},
    {{true, true, Command::undo, 2}, "03 e5 e0 82"},
    {{true, false, Command::deny, 0}, "01 91 90 80"},
    {{false, false, Command::extended, 0}, "00 f0 f0 80"},
};

TEST(Packet, EncodesAndDecodesWhatTheWireCarried) {
    for (const auto& c : wire_packets) {
        auto expected = bytes(c.hex);
        EXPECT_EQ(dazido::hex(dazido::encode(c.packet)), c.hex);
        Assembler assembler;
        Assembler::Outcome outcome = Assembler::Outcome::need_more;
        for (auto b : expected) outcome = assembler.push(b);
        ASSERT_EQ(outcome, Assembler::Outcome::packet) << c.hex;
        EXPECT_EQ(assembler.packet().seq, c.packet.seq) << c.hex;
        EXPECT_EQ(assembler.packet().ack, c.packet.ack) << c.hex;
        EXPECT_EQ(assembler.packet().command, c.packet.command) << c.hex;
        EXPECT_EQ(assembler.packet().value, c.packet.value) << c.hex;
    }
}

// Outcomes of a whole byte stream, in order, ignoring need_more.
std::vector<Assembler::Outcome> outcomes(Assembler& assembler,
                                         const std::vector<std::uint8_t>& in) {
    std::vector<Assembler::Outcome> seen;
    for (auto b : in) {
        auto o = assembler.push(b);
        if (o != Assembler::Outcome::need_more) seen.push_back(o);
    }
    return seen;
}

TEST(Assembler, ResynchronisesAndDropsBrokenPackets) {
    using O = Assembler::Outcome;
    struct Case {
        const char* name;
        const char* stream;
        std::vector<O> expected;
    } cases[] = {
        {"two packets back to back", "00 ff d2 ad 03 89 87 ff", {O::packet, O::packet}},
        {"bytes before any start byte are ignored", "d2 ad ff 00 ff d2 ad", {O::packet}},
        {"a new start byte discards a partial packet", "01 92 d4 00 ff d2 ad", {O::packet}},
        {"chat text while idle is ignored", "48 69 20 00 ff d2 ad 21", {O::packet}},
        {"a chat byte breaks a partial packet", "00 ff 41 d2 ad 00 86 87 ff", {O::packet}},
        {"corrupted checksum", "03 93 d2 ad 03 82 d2 ad", {O::bad_checksum, O::packet}},
        {"reserved bit set", "03 fe da a1", {O::reserved_bit}},
    };
    for (const auto& c : cases) {
        Assembler assembler;
        EXPECT_EQ(outcomes(assembler, bytes(c.stream)), c.expected) << c.name;
    }
}

}  // namespace
