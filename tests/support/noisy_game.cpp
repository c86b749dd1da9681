// SPDX-License-Identifier: MIT
// Two copies of the game core through the noisy line: see noisy_game.h.
#include "noisy_game.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "clock.h"
#include "gmp_protocol.h"
#include "posix/fd_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the copies of a command a side sends again (the session marks each
// with ", resend N" in its note).
class ResendCounter : public dazido::PacketObserver {
  public:
    // The count is a reference to GameSide::resends, so the side must outlive this observer.
    explicit ResendCounter(int& count) : count_(count) {}
    void on_packet(bool outgoing, const dazido::Bytes4&, const std::string& note) override {
        if (outgoing && note.find(", resend ") != std::string::npos) ++count_;
    }

  private:
    int& count_;
};

// How long a side waits for the other's next move before it gives up and
// says which step it waited for: a move a second late is slow; one this late
// is lost, and the test must say so well before CTest ends it in silence.
constexpr std::chrono::seconds move_wait{15};

// The game itself; on failure `side.error` says where.
void steps(dazido::Game& gmp, GameSide& side, int total) {
    // Each side starts its own game with its colour: 1 is Black and 2 is White.
    if (!gmp.newgame(side.colour)) {
        side.error = "newgame: " + gmp.error();
        return;
    }
    const dazido::Stone own_stone = side.colour == 1 ? dazido::Stone::black : dazido::Stone::white;
    const dazido::Stone other_stone =
        side.colour == 1 ? dazido::Stone::white : dazido::Stone::black;
    std::size_t next = 0;
    for (int step = 1; step <= total; ++step) {
        // Odd steps are Black's moves, so a side's own steps are the odd ones when it plays Black
        // and the even ones when it plays White.
        bool own = (step % 2 == 1) == (side.colour == 1);
        if (own) {
            auto move = side.mine[next++];
            if (!gmp.sendxy(move.first, move.second)) {
                side.error = "sendxy at step " + std::to_string(step) + ": " + gmp.error();
                return;
            }
            side.record.add(own_stone, move.first, move.second);
            continue;
        }
        int x = 0, y = 0;
        auto give_up = Clock::now() + move_wait;
        // Each failed receive is retried until the move comes, the 15 s wait runs out, or the line
        // is gone.
        while (!gmp.receivexy(&x, &y)) {
            if (Clock::now() > give_up || gmp.line_gone()) {
                // (step + 1) / 2 numbers the other side's moves; for example, step 4 is White's
                // move 2.
                side.error = "receivexy: no move within " + std::to_string(move_wait.count()) +
                             " s at step " + std::to_string(step) + " (the " +
                             (side.colour == 1 ? "White" : "Black") + " move " +
                             std::to_string((step + 1) / 2) + ") " + gmp.error();
                return;
            }
        }
        // Received moves are kept exactly as they came, so tests can compare them with the other
        // side's `mine`.
        side.received.emplace_back(x, y);
        side.record.add(other_stone, x, y);
    }
}

void play(dazido::Transport& line, int board_size, GameSide& side, int total,
          std::atomic<int>& sides_done, Clock::time_point& finished) {
    std::string no_file;
    // The record starts with no file name, so it stays in memory.
    side.record.start("", board_size, no_file);
    dazido::SteadyClock clock;
    dazido::GmpSettings settings;
    settings.board_size = board_size;
    // The game is started with newgame, which may wait up to 15 s for the other side.
    settings.newgame_timeout_ms = 15000;
    ResendCounter counter(side.resends);
    auto gmp_side = dazido::gmp_game(line, clock, settings, &counter);
    dazido::Game& gmp = *gmp_side;
    steps(gmp, side, total);
    // `finished` is written only by this side's thread and is read by play_game after the join.
    finished = Clock::now();
    ++sides_done;
    // A failed side stops at once; a side that finished keeps answering the line.
    if (!side.error.empty()) return;
    auto give_up = Clock::now() + move_wait;
    auto until = Clock::now() + std::chrono::milliseconds(600);
    // A side keeps receiving until both sides are done and 600 ms have passed since it finished,
    // so it can still acknowledge a late packet and a move delivered twice is counted. The whole
    // wait is capped at 15 s.
    while ((sides_done < 2 || Clock::now() < until) && Clock::now() < give_up) {
        int x = 0, y = 0;
        if (gmp.receivexy(&x, &y)) ++side.late_moves;
    }
}

std::string counts_text(const NoiseCounts& c) {
    return std::to_string(c.bytes_in) + " bytes, " + std::to_string(c.dropped) + " dropped, " +
           std::to_string(c.corrupted) + " corrupted, " + std::to_string(c.duplicated) +
           " duplicated";
}

}  // namespace

// For example, i = 13 puts Black at (7, 2) and White at (10, 2). Black's passes fall at i % 25 ==
// 12 and White's at i % 25 == 20, so the two never pass one right after the other.
GamePlan long_game(int per_side) {
    GamePlan plan;
    for (int i = 0; i < per_side; ++i) {
        bool pass = i % 25 == 12;
        plan.black.push_back(pass ? std::make_pair(0, 0)
                                  : std::make_pair(1 + 2 * (i % 10), 1 + i / 10));
        bool white_pass = i % 25 == 20;
        plan.white.push_back(white_pass ? std::make_pair(0, 0)
                                        : std::make_pair(2 + 2 * (i % 9), 1 + i / 9));
    }
    return plan;
}

std::string GameResult::noise() const {
    return "black->white: " + counts_text(to_white) + "; white->black: " + counts_text(to_black);
}

GameResult play_game(const GamePlan& plan, const NoiseSettings& noise) {
    GameResult result;
    result.black.colour = 1;
    result.white.colour = 2;
    int black_pair[2], white_pair[2];
    // Each pair gives end [0] to one side's FdLine and end [1] to the noisy line between them;
    // non-blocking ends keep reads from stalling either thread.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, black_pair) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, white_pair) != 0) {
        result.black.error = "socketpair failed";
        return result;
    }
    dazido::FdLine black_line(black_pair[0], true, "black");
    dazido::FdLine white_line(white_pair[0], true, "white");
    // Black's proxy end is end a, so a_to_b carries Black's bytes to White.
    NoisyLine line(black_pair[1], white_pair[1], noise);
    result.black.mine = plan.black;
    result.white.mine = plan.white;
    const int total = static_cast<int>(plan.black.size() + plan.white.size());

    std::atomic<int> sides_done{0};
    const auto start = Clock::now();
    Clock::time_point black_done = start, white_done = start;
    // White plays on a second thread and Black on this one; both share `result` (each touches only
    // its own side) and the atomic `sides_done`.
    std::thread white_thread(
        [&] { play(white_line, plan.board_size, result.white, total, sides_done, white_done); });
    play(black_line, plan.board_size, result.black, total, sides_done, black_done);
    white_thread.join();
    // The game lasts until the later of the two sides made its last step.
    result.seconds =
        std::chrono::duration<double>(std::max(black_done, white_done) - start).count();
    // The counts are read after the join, while the line is still running; the line closes its
    // ends when it is destroyed at return.
    result.to_white = line.a_to_b();
    result.to_black = line.b_to_a();
    return result;
}
