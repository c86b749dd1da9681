// Two copies of the library's game core play long games through the noisy
// line: bytes dropped, corrupted, duplicated and delayed on the way. Every
// move must arrive exactly once, unaltered and in order, and nothing may
// arrive after the last one.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clock.h"
#include "link.h"
#include "noisy_line.h"
#include "posix/fd_line.h"

namespace {

using Moves = std::vector<std::pair<int, int>>;
using Clock = std::chrono::steady_clock;

constexpr int board_size = 19;

// 100 legal moves per side on 19x19 that capture nothing: Black fills the
// odd columns from the bottom, White the even ones, so every string keeps the
// liberty above its top stone. Every 25th move of a side is a pass, never
// right after the other side's pass (two in a row end the game).
void game_moves(int per_side, Moves* black, Moves* white) {
    for (int i = 0; i < per_side; ++i) {
        bool pass = i % 25 == 12;
        black->push_back(pass ? std::make_pair(0, 0)
                              : std::make_pair(1 + 2 * (i % 10), 1 + i / 10));
        bool white_pass = i % 25 == 20;
        white->push_back(white_pass ? std::make_pair(0, 0)
                                    : std::make_pair(2 + 2 * (i % 9), 1 + i / 9));
    }
}

struct Side {
    int colour;
    Moves mine;
    Moves received;
    std::string error;
    int late_moves = 0;  // moves that came after the game's last one
};

// The game itself; on failure `side.error` says where.
void steps(dazido::Link& link, Side& side, int total) {
    if (!link.newgame(side.colour)) {
        side.error = "newgame: " + link.error();
        return;
    }
    std::size_t next = 0;
    for (int step = 1; step <= total; ++step) {
        bool own = (step % 2 == 1) == (side.colour == 1);
        if (own) {
            auto move = side.mine[next++];
            if (!link.sendxy(move.first, move.second)) {
                side.error = "sendxy at step " + std::to_string(step) + ": " + link.error();
                return;
            }
            continue;
        }
        int x = 0, y = 0;
        auto give_up = Clock::now() + std::chrono::seconds(60);
        while (!link.receivexy(&x, &y)) {
            if (Clock::now() > give_up || link.line_gone()) {
                side.error =
                    "receivexy: no move at step " + std::to_string(step) + " " + link.error();
                return;
            }
        }
        side.received.emplace_back(x, y);
    }
}

// Plays `total` steps (Black on odd steps), then goes on answering the line
// until both sides are done: the acknowledgement of the last move may be lost
// like any other, and the other side then resends that move until it hears
// one. A move that arrives after the game's last one is counted as late.
void play(dazido::Transport& line, Side& side, int total, std::int64_t resend_ms,
          std::atomic<int>& sides_done) {
    dazido::SteadyClock clock;
    dazido::LinkSettings settings;
    settings.board_size = board_size;
    settings.newgame_timeout_ms = 30000;
    // The protocol resends every 3 s; a test line this noisy would spend
    // minutes waiting, so resends come sooner here. The rules are the same.
    settings.resend_ms = resend_ms;
    dazido::Link link(line, clock, settings);
    steps(link, side, total);
    ++sides_done;
    if (!side.error.empty()) return;
    auto give_up = Clock::now() + std::chrono::seconds(60);
    auto until = Clock::now() + std::chrono::milliseconds(4 * resend_ms);
    while ((sides_done < 2 || Clock::now() < until) && Clock::now() < give_up) {
        int x = 0, y = 0;
        if (link.receivexy(&x, &y)) ++side.late_moves;
    }
}

struct NoisyGame {
    const char* name;
    NoiseSettings noise;
    int moves_per_side;
};

void PrintTo(const NoisyGame& game, std::ostream* os) { *os << game.name; }

class NoisyLineGame : public ::testing::TestWithParam<NoisyGame> {};

TEST_P(NoisyLineGame, EveryMoveArrivesOnceUnaltered) {
    const NoisyGame& game = GetParam();
    int black_pair[2], white_pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, black_pair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, white_pair), 0);
    dazido::FdLine black_line(black_pair[0], true, "black");
    dazido::FdLine white_line(white_pair[0], true, "white");
    NoisyLine noisy(black_pair[1], white_pair[1], game.noise);

    Side black{1, {}, {}, {}, 0};
    Side white{2, {}, {}, {}, 0};
    game_moves(game.moves_per_side, &black.mine, &white.mine);
    const int total = 2 * game.moves_per_side;
    const std::int64_t resend_ms = 150;

    std::atomic<int> sides_done{0};
    std::thread white_thread([&] { play(white_line, white, total, resend_ms, sides_done); });
    play(black_line, black, total, resend_ms, sides_done);
    white_thread.join();

    NoiseCounts to_white = noisy.a_to_b(), to_black = noisy.b_to_a();
    std::string noise =
        "black->white: " + std::to_string(to_white.bytes_in) + " bytes, " +
        std::to_string(to_white.dropped) + " dropped, " + std::to_string(to_white.corrupted) +
        " corrupted, " + std::to_string(to_white.duplicated) +
        " duplicated; white->black: " + std::to_string(to_black.bytes_in) + " bytes, " +
        std::to_string(to_black.dropped) + " dropped, " + std::to_string(to_black.corrupted) +
        " corrupted, " + std::to_string(to_black.duplicated) + " duplicated";
    std::cout << "[ noise    ] " << noise << "\n";
    RecordProperty("noise", noise);

    ASSERT_EQ(black.error, "") << noise;
    ASSERT_EQ(white.error, "") << noise;
    EXPECT_EQ(white.received, black.mine) << noise;
    EXPECT_EQ(black.received, white.mine) << noise;
    EXPECT_EQ(black.late_moves, 0);
    EXPECT_EQ(white.late_moves, 0);
}

NoiseSettings noise(double drop, double corrupt, double duplicate, int delay_ms,
                    std::uint64_t seed) {
    NoiseSettings s;
    s.drop_rate = drop;
    s.corrupt_rate = corrupt;
    s.duplicate_rate = duplicate;
    s.max_delay_ms = delay_ms;
    // One damaged byte per two packets at most: what the checksum can
    // always reveal (see noisy_line.h).
    s.fault_spacing = 8;
    s.seed = seed;
    return s;
}

const NoisyGame games[] = {
    {"DropAndCorruptOnePercent", noise(0.01, 0.01, 0, 0, 20261212), 100},
    {"AlsoDuplicatesAndDelays", noise(0.01, 0.01, 0.02, 15, 7), 100},
    {"HeavyNoise", noise(0.03, 0.03, 0.03, 5, 99), 40},
};

std::string game_name(const ::testing::TestParamInfo<NoisyGame>& game) { return game.param.name; }

INSTANTIATE_TEST_SUITE_P(Games, NoisyLineGame, ::testing::ValuesIn(games), game_name);

// The line itself: with no noise it passes every byte unchanged, and with
// noise its counts add up to what arrived.
TEST(NoisyLineItself, PassesBytesAndCountsWhatItDid) {
    for (double rate : {0.0, 0.05}) {
        int a[2], b[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
        NoiseSettings s;
        s.drop_rate = s.corrupt_rate = s.duplicate_rate = rate;
        s.max_delay_ms = 3;
        NoisyLine line(a[1], b[1], s);
        std::vector<std::uint8_t> sent(20000);
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_EQ(write(a[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        shutdown(a[0], SHUT_WR);  // the end of the line reaches the other side
        std::vector<std::uint8_t> got;
        std::uint8_t buffer[4096];
        for (ssize_t n; (n = read(b[0], buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
        NoiseCounts c = line.a_to_b();
        EXPECT_EQ(c.bytes_in, sent.size());
        EXPECT_EQ(got.size(), c.bytes_in - c.dropped + c.duplicated);
        EXPECT_EQ(c.bytes_out, got.size());
        if (rate == 0.0) {
            EXPECT_EQ(got, sent);
        } else {
            EXPECT_GT(c.dropped, 0u);
            EXPECT_GT(c.corrupted, 0u);
            EXPECT_GT(c.duplicated, 0u);
        }
        close(a[0]);
        close(b[0]);
    }
}

}  // namespace
