// SPDX-License-Identifier: MIT
// Two copies of the library's game core play long games through the noisy
// line: bytes dropped, corrupted, duplicated and delayed on the way. Every
// move must arrive exactly once, unaltered and in order, and nothing may
// arrive after the last one.
#include "noisy_game.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "noisy_line.h"

namespace {

struct NoisyGame {
    const char* name;
    NoiseSettings noise;
    int moves_per_side;
};

void PrintTo(const NoisyGame& game, std::ostream* os) { *os << game.name; }

class NoisyLineGame : public ::testing::TestWithParam<NoisyGame> {};

TEST_P(NoisyLineGame, EveryMoveArrivesOnceUnaltered) {
    // The library's own resend timing: nothing here is shortened for speed.
    const NoisyGame& game = GetParam();
    GameResult result = play_game(long_game(game.moves_per_side), game.noise);
    const std::string noise = result.noise();
    std::cout << "[ noise    ] " << noise << "\n[ game     ] " << result.seconds << " s, "
              << result.black.resends << " resends by Black, " << result.white.resends
              << " by White\n";
    RecordProperty("noise", noise);

    ASSERT_EQ(result.black.error, "") << noise;
    ASSERT_EQ(result.white.error, "") << noise;
    EXPECT_EQ(result.white.received, result.black.mine) << noise;
    EXPECT_EQ(result.black.received, result.white.mine) << noise;
    EXPECT_EQ(result.black.late_moves, 0);
    EXPECT_EQ(result.white.late_moves, 0);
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

NoiseSettings paced(NoiseSettings s, long baud) {
    s.baud = baud;
    return s;
}

const NoisyGame games[] = {
    {"DropAndCorruptOnePercent", noise(0.01, 0.01, 0, 0, 20261212), 100},
    {"AlsoDuplicatesAndDelays", noise(0.01, 0.01, 0.02, 15, 7), 100},
    {"HeavyNoise", noise(0.03, 0.03, 0.03, 5, 99), 40},
    // A slow serial line: the timer learns its round trip (about 35 ms).
    {"PacedAt2400Baud", paced(noise(0.01, 0.01, 0, 0, 2400), 2400), 30},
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

// Paced at a baud rate, bytes arrive unchanged and no sooner than 10 bits
// each allow.
TEST(NoisyLineItself, PacesBytesAtTheBaudRate) {
    int a[2], b[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
    NoiseSettings s;
    s.baud = 9600;
    NoisyLine line(a[1], b[1], s);
    std::vector<std::uint8_t> sent(240);  // 250 ms at 9600 baud
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(write(a[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    shutdown(a[0], SHUT_WR);
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[256];
    for (ssize_t n; (n = read(b[0], buffer, sizeof buffer)) > 0;)
        got.insert(got.end(), buffer, buffer + n);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(got, sent);
    EXPECT_GE(ms, 249.0);
    close(a[0]);
    close(b[0]);
}

}  // namespace
