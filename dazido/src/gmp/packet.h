// SPDX-License-Identifier: MIT
// Go Modem Protocol packets: the 4-byte layout, its checksum, and a pure
// incremental assembler that turns a byte stream into packets.
//
//   byte 1  0 0 0 0 0 0 A S   S: sender's sequence bit, A: echo of the peer's
//   byte 2  1 c c c c c c c   c = (byte1 + byte3 + byte4) mod 128
//   byte 3  1 C C C R v v v   C: command, R: reserved (0), v: value bits 9..7
//   byte 4  1 v v v v v v v   value bits 6..0
//
// The assembler does no I/O and keys nothing on time: it is fed bytes and
// says when a whole packet (or a broken one) has been seen.
#ifndef DAZIDO_PACKET_H
#define DAZIDO_PACKET_H

#include <array>
#include <cstdint>
#include <string>

namespace dazido {

enum class Command : std::uint8_t {
    ok = 0,
    deny = 1,
    newgame = 2,
    query = 3,
    answer = 4,
    move = 5,
    undo = 6,
    extended = 7,
};

using Bytes4 = std::array<std::uint8_t, 4>;

struct Packet {
    bool seq = false;  // the sender's own sequence bit
    bool ack = false;  // the sender's echo of the last sequence bit it accepted
    Command command = Command::ok;
    std::uint16_t value = 0;  // 10 bits
};

// The value an OK carries by convention; receivers ignore it.
constexpr std::uint16_t ok_value = 0x3FF;

Bytes4 encode(const Packet& packet);

// The value of a MOVE: bit 9 is the mover's colour (set: White), bits 8..0
// the point number (rules/coordinates.h: (y - 1) * size + x, 0 for a pass).
struct MoveValue {
    bool white = false;
    int point = 0;  // 0..511
};
std::uint16_t encode_move(const MoveValue& move);
MoveValue decode_move(std::uint16_t value);

// "03 ba b0 87" for tracing.
std::string hex(const Bytes4& bytes);

// "QUERY 7 (rules)", "MOVE W 61", "OK": the decoded meaning for tracing.
std::string describe(const Packet& packet);

const char* command_name(Command command);

// Collects packet bytes. A byte 0x00..0x03 always starts a new packet and
// throws away a partial one; bytes with bit 7 set continue a started packet
// and are ignored otherwise; other bytes (0x04..0x7F, the optional chat
// channel) are ignored when idle and break a partial packet.
class Assembler {
  public:
    enum class Outcome {
        need_more,     // nothing complete yet
        packet,        // packet() holds a valid packet
        bad_checksum,  // four bytes arrived but the checksum is wrong: drop it
        reserved_bit,  // the reserved bit is set: drop it
    };

    Outcome push(std::uint8_t byte);

    const Packet& packet() const { return packet_; }
    // The four bytes of the last complete (valid or not) packet.
    const Bytes4& raw() const { return raw_; }

  private:
    Bytes4 raw_{};
    Bytes4 buffer_{};
    std::size_t count_ = 0;
    Packet packet_{};
};

}  // namespace dazido

#endif
