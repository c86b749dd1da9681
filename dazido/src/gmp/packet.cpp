// SPDX-License-Identifier: MIT
// Packet encoding, checksums and the byte-by-byte assembler.
#include "packet.h"

#include <cstdio>

namespace dazido {

namespace {

// The sum uses the three other bytes whole, marker bit included; only its low 7 bits are kept, and
// bit 7 is set so the checksum can never be read as a start byte (0x00..0x03).
std::uint8_t checksum(std::uint8_t b0, std::uint8_t b2, std::uint8_t b3) {
    return static_cast<std::uint8_t>(0x80 | ((b0 + b2 + b3) & 0x7F));
}

const char* query_name(unsigned id) {
    static const char* const names[] = {
        "game",    "buffer size", "protocol version", "stones on board", "black time", "white time",
        "charset", "rules",       "handicap",         "board size",      "time limit", "colour",
        "who",
    };
    // Ids 0..12 have names; a packet's value can reach 1023, and any id past the table reads
    // "unknown".
    return id < sizeof names / sizeof names[0] ? names[id] : "unknown";
}

}  // namespace

// Worked example: seq and ack set, MOVE (5) with value 61 gives b[0]=0x03, b[2]=0x80|0x50|0=0xD0,
// b[3]=0x80|0x3D=0xBD, and checksum (3+208+189)&0x7F=16, so b[1]=0x90.
Bytes4 encode(const Packet& packet) {
    Bytes4 b{};
    b[0] = static_cast<std::uint8_t>((packet.seq ? 1 : 0) | (packet.ack ? 2 : 0));
    // Only value bits 9..7 go here; bit 3, the reserved bit, stays clear, which push() demands of
    // incoming packets.
    b[2] = static_cast<std::uint8_t>(0x80 | (static_cast<unsigned>(packet.command) << 4) |
                                     ((packet.value >> 7) & 7));
    b[3] = static_cast<std::uint8_t>(0x80 | (packet.value & 0x7F));
    // The checksum is filled in last because it depends on bytes 0, 2 and 3.
    b[1] = checksum(b[0], b[2], b[3]);
    return b;
}

namespace {

constexpr std::uint16_t white_bit = 0x200;
constexpr std::uint16_t point_bits = 0x1FF;

}  // namespace

std::uint16_t encode_move(const MoveValue& move) {
    return static_cast<std::uint16_t>((move.white ? white_bit : 0) |
                                      (static_cast<unsigned>(move.point) & point_bits));
}

// Point bits are masked to 0..511 whether or not the point fits the board; 0x23D decodes as White
// at point 61.
MoveValue decode_move(std::uint16_t value) {
    return {(value & white_bit) != 0, value & point_bits};
}

std::string hex(const Bytes4& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

const char* command_name(Command command) {
    switch (command) {
        case Command::ok:
            return "OK";
        case Command::deny:
            return "DENY";
        case Command::newgame:
            return "NEWGAME";
        case Command::query:
            return "QUERY";
        case Command::answer:
            return "ANSWER";
        case Command::move:
            return "MOVE";
        case Command::undo:
            return "UNDO";
        case Command::extended:
            return "EXTENDED";
    }
    return "?";
}

std::string describe(const Packet& packet) {
    std::string text = command_name(packet.command);
    switch (packet.command) {
        case Command::ok:
            break;
        case Command::query:
            text += " " + std::to_string(packet.value) + " (" + query_name(packet.value) + ")";
            break;
        case Command::move: {
            const MoveValue move = decode_move(packet.value);
            text += move.white ? " W " : " B ";
            // Point 0 is a pass, so it is named rather than shown as a number.
            text += move.point == 0 ? std::string("pass") : std::to_string(move.point);
            break;
        }
        default:
            text += " " + std::to_string(packet.value);
            break;
    }
    return text;
}

Assembler::Outcome Assembler::push(std::uint8_t byte) {
    // A start byte always restarts assembly, even mid-packet, so a packet cut short is dropped
    // rather than merged with the next.
    if (byte <= 0x03) {
        buffer_[0] = byte;
        count_ = 1;
        return Outcome::need_more;
    }
    if ((byte & 0x80) == 0) {
        count_ = 0;  // chat byte: breaks a partial packet, ignored when idle
        return Outcome::need_more;
    }
    if (count_ == 0) return Outcome::need_more;  // no start byte seen
    buffer_[count_++] = byte;
    if (count_ < 4) return Outcome::need_more;
    // The count is reset before the checks, so a packet rejected for its checksum or reserved bit
    // leaves no partial state behind.
    count_ = 0;
    raw_ = buffer_;
    if (raw_[1] != checksum(raw_[0], raw_[2], raw_[3])) return Outcome::bad_checksum;
    if (raw_[2] & 0x08) return Outcome::reserved_bit;
    packet_.seq = (raw_[0] & 1) != 0;
    packet_.ack = (raw_[0] & 2) != 0;
    packet_.command = static_cast<Command>((raw_[2] >> 4) & 7);
    // Rebuilds the 10-bit value as the inverse of encode(): three high bits from byte 2, seven low
    // bits from byte 3.
    packet_.value = static_cast<std::uint16_t>(((raw_[2] & 7) << 7) | (raw_[3] & 0x7F));
    return Outcome::packet;
}

}  // namespace dazido
