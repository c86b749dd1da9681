// SPDX-License-Identifier: MIT
// The game over one line (newgame, sendxy, receivexy over the session and
// the board) against a peer that sends arbitrary bytes in arbitrary pieces,
// on a fake clock. Beyond crashes, hangs and undefined behaviour (the board
// receives whatever point the peer names), it checks that a move handed to
// the caller is a pass or a point on the board the game is played on (ours,
// or the peer's when ours is not set and the set-up follows it), that a size
// that is set is kept, and that no more moves are handed over than the peer
// sent well-formed MOVE packets.
//
// Input layout: byte 0 picks our colour (bit 0), what happens once the
// peer's bytes run out (bit 1: the line closes, else silence) and whether
// our board size is set (bit 2); byte 1 the board size (2 to 22); byte 2 seeds the moves we try to
// play; the rest is the peer's side of the line as pieces, each a length byte (0 to 31; 0 is a read
// that finds nothing) and that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "fake_clock.h"
#include "fault.h"
#include "fuzzed_transport.h"
#include "gmp_protocol.h"

namespace {

constexpr fuzz::Fault fault{"link"};

using test_support::FakeClock;

// The peer's side of the line, counting the MOVE packets it sends.
class FuzzedPeer : public test_support::FuzzedTransport {
  public:
    FuzzedPeer(const std::uint8_t* data, std::size_t size, bool closes, FakeClock& clock)
        : FuzzedTransport(data, size, closes, clock, "the peer closed the line") {}

    int move_packets() const { return move_packets_; }

  private:
    // Counts well-formed MOVE packets by the framing rule (0x00-0x03 start,
    // bit-7 bytes continue, anything else breaks).
    void on_byte(std::uint8_t b) override {
        if (b < 4) {
            frame_[0] = b;
            count_ = 1;
            return;
        }
        if (b < 0x80 || count_ == 0) {
            count_ = 0;
            return;
        }
        frame_[count_++] = b;
        if (count_ < 4) return;
        count_ = 0;
        bool good = frame_[1] == (0x80 | ((frame_[0] + frame_[2] + frame_[3]) & 0x7F)) &&
                    (frame_[2] & 0x08) == 0;
        if (good && ((frame_[2] >> 4) & 7) == 5) ++move_packets_;
    }

    std::uint8_t frame_[4] = {};
    int count_ = 0;
    int move_packets_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int colour = (data[0] & 1) ? 1 : 2;
    const bool closes = (data[0] & 2) != 0;
    // A size of ours that is not set follows the peer's, if it says one.
    const bool size_set = (data[0] & 4) != 0;
    const int board_size = 2 + data[1] % 21;
    std::uint32_t moves_seed = data[2] * 2654435761u + 7;

    FakeClock clock(5000);
    FuzzedPeer peer(data + 3, size - 3, closes, clock);
    dazido::GmpSettings settings;
    settings.board_size = board_size;
    settings.board_size_set = size_set;
    settings.newgame_timeout_ms = 5000;
    settings.send_timeout_ms = 3000;
    settings.longest_resend_ms = 1000;
    auto gmp_side = dazido::gmp_game(peer, clock, settings);
    dazido::Game& gmp = *gmp_side;

    if (!gmp.newgame(colour)) return 0;
    int delivered = 0;
    for (int step = 1; step <= 40 && !gmp.line_gone(); ++step) {
        bool ours = (step % 2 == 1) == (colour == 1);
        if (ours) {
            moves_seed ^= moves_seed << 13;
            moves_seed ^= moves_seed >> 17;
            moves_seed ^= moves_seed << 5;
            int x = static_cast<int>(moves_seed % static_cast<std::uint32_t>(board_size + 2)) - 1;
            int y =
                static_cast<int>((moves_seed >> 8) % static_cast<std::uint32_t>(board_size + 2)) -
                1;
            gmp.sendxy(x, y);
            continue;
        }
        for (int poll = 0; poll < 50; ++poll) {
            int x = -99, y = -99;
            if (!gmp.receivexy(&x, &y)) {
                if (x != -99 || y != -99) fault("no move, yet the coordinates were written", x);
                continue;
            }
            ++delivered;
            const int played_on = gmp.board().size();  // the size the game is played on
            if (size_set && played_on != board_size)
                fault("the board size set was given up", played_on);
            bool pass = x == 0 && y == 0;
            bool on_board = x >= 1 && x <= played_on && y >= 1 && y <= played_on;
            if (!pass && !on_board) fault("a move off the board was handed over", x * 100 + y);
            break;
        }
    }
    if (delivered > peer.move_packets()) fault("more moves handed over than were sent", delivered);
    gmp.take_warnings();
    return 0;
}
