// SPDX-License-Identifier: MIT
// A game against a GTP engine (start, newgame, sendxy, receivexy over the
// response reader and the board) whose output is arbitrary bytes in
// arbitrary pieces, on a fake clock. Beyond crashes, hangs and undefined
// behaviour, it checks that a move handed to the caller is a pass or a point
// on the board, that no more moves are handed over than the engine wrote
// complete responses, and that a game whose line has gone stays gone.
//
// Input layout: byte 0 picks our colour (bit 0) and what happens once the
// engine's bytes run out (bit 1: it closes its output, else silence); byte 1
// the board size (2 to 25); byte 2 seeds the moves we try to play; the rest
// is the engine's output as pieces, each a length byte (0 to 31; 0 is a read
// that finds nothing) and that many bytes.
#include <cstddef>
#include <cstdint>

#include "clock.h"
#include "fake_clock.h"
#include "fault.h"
#include "fuzzed_transport.h"
#include "gtp_protocol.h"

namespace {

constexpr fuzz::Fault fault{"gtp"};

using test_support::FakeClock;

// The engine's output, counting the responses it completes.
class FuzzedEngine : public test_support::FuzzedTransport {
  public:
    FuzzedEngine(const std::uint8_t* data, std::size_t size, bool closes, FakeClock& clock)
        : FuzzedTransport(data, size, closes, clock, "the engine closed its output") {}

    // An upper bound on the responses the engine has completed.
    long empty_lines() const { return empty_lines_; }

  private:
    // A response ends at an empty line: two newlines in a row, with only
    // dropped bytes (CR, other control bytes) between them.
    void on_byte(std::uint8_t b) override {
        if (b == '\n') {
            if (line_empty_) ++empty_lines_;
            line_empty_ = true;
        } else if (b >= 32 && b != 127) {
            line_empty_ = false;
        }
    }

    bool line_empty_ = true;
    long empty_lines_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int colour = (data[0] & 1) ? 1 : 2;
    const bool closes = (data[0] & 2) != 0;
    const int board_size = 2 + data[1] % 24;
    std::uint32_t moves_seed = data[2] * 2654435761u + 7;

    FakeClock clock(5000);
    FuzzedEngine engine(data + 3, size - 3, closes, clock);
    dazido::GtpSettings settings;
    settings.board_size = board_size;
    settings.first_answer_ms = 3000;
    settings.answer_ms = 2000;
    std::string error;
    auto opened = dazido::gtp_game(engine, clock, settings, nullptr, nullptr, nullptr, error);
    if (!opened) return 0;
    dazido::Game& game = *opened;
    if (!game.newgame(colour)) return 0;

    long handed_over = 0;
    bool our_turn = colour == 1;
    // Every call reads at least once, and every read takes a piece or ends
    // in silence: the input bounds the game.
    const long budget = static_cast<long>(size) * 4 + 200;
    for (long step = 0; step < budget && engine.reads() < budget; ++step) {
        const bool was_gone = game.line_gone();
        if (our_turn) {
            moves_seed = moves_seed * 1103515245u + 12345u;
            const int x = static_cast<int>(moves_seed >> 8) % (board_size + 1);
            const int y = x == 0 ? 0 : 1 + static_cast<int>(moves_seed >> 20) % board_size;
            if (game.sendxy(x, y)) {
                if (was_gone) fault("sendxy succeeded on a line that had gone", x * 100 + y);
                our_turn = false;
            } else if (game.line_gone() || game.over()) {
                break;
            }
            continue;
        }
        int x = -1, y = -1;
        if (game.receivexy(&x, &y)) {
            ++handed_over;
            if (!(x == 0 && y == 0) && (x < 1 || x > board_size || y < 1 || y > board_size))
                fault("a move off the board was handed over", x * 100 + y);
            if (handed_over > engine.empty_lines())
                fault("more moves than complete responses", handed_over);
            our_turn = true;
        } else if (x != -1 || y != -1) {
            fault("receivexy touched the pointers without a move", x * 100 + y);
        }
        if (was_gone && !game.line_gone()) fault("a line that had gone came back", 0);
    }
    game.take_warnings();
    return 0;
}
