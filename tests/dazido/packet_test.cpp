// SPDX-License-Identifier: MIT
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

// The MOVE value: the colour bit over the point number (0: a pass), as the
// wire rows above carry it; the point's number is the rules' GMP number.
TEST(Packet, MoveValuesCarryColourAndPoint) {
    struct Case {
        bool white;
        int point;
        std::uint16_t value;
    } cases[] = {
        {false, 301, 301}, {true, 61, 0x200 | 61}, {false, 0, 0},
        {true, 0, 0x200},  {false, 361, 361},      {true, 511, 0x3FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dazido::encode_move({c.white, c.point}), c.value) << c.point;
        const dazido::MoveValue move = dazido::decode_move(c.value);
        EXPECT_EQ(move.white, c.white) << c.value;
        EXPECT_EQ(move.point, c.point) << c.value;
    }
    // Bits above the ten of a value are no part of it.
    EXPECT_EQ(dazido::decode_move(0x400 | 61).point, 61);
    EXPECT_FALSE(dazido::decode_move(0x400 | 61).white);
}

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
