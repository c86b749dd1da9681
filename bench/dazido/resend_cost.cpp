// SPDX-License-Identifier: MIT
// What a damaged packet costs: two copies of the library's game core play the
// same game through the test's noisy line twice, once clean and once with
// bytes dropped and corrupted (same seed, same pacing), and the difference in
// time is divided by the faults the line made. Run on loopback (no pacing)
// and on a line paced like a serial line at 9600 and 2400 baud, where the
// cost is also given in physical round trips (a 4-byte command and its
// 4-byte acknowledgement, 10 bits a byte).
//
// Times are summed over the runs; "resends" counts the copies sent in the
// noisy games, "(clean)" those in the clean ones (a copy sent because an
// acknowledgement was merely slow).
//
//   bench_resend_cost [moves per side [runs]]
#include <cstdio>
#include <cstdlib>

#include "noisy_game.h"
#include "noisy_line.h"

namespace {

NoiseSettings line(long baud, bool noisy, std::uint64_t seed) {
    NoiseSettings s;
    if (noisy) {
        s.drop_rate = 0.01;
        s.corrupt_rate = 0.01;
    }
    s.fault_spacing = 8;  // at most one damaged byte per two packets
    s.baud = baud;
    s.seed = seed;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::atoi(argv[1]) : 100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("%d moves per side, 1%% of bytes dropped and 1%% corrupted each way, %d runs\n",
                moves, runs);
    std::printf("%-9s %8s %8s %7s %8s %8s %12s %12s\n", "line", "clean s", "noisy s", "faults",
                "resends", "(clean)", "ms per fault", "round trips");
    for (long baud : {0L, 9600L, 2400L}) {
        double clean = 0, noisy = 0;
        std::uint64_t faults = 0;
        int resends = 0, clean_resends = 0;
        for (int run = 1; run <= runs; ++run) {
            const std::uint64_t seed = 20261212 + static_cast<std::uint64_t>(run);
            GameResult a = play_game(long_game(moves), line(baud, false, seed));
            GameResult b = play_game(long_game(moves), line(baud, true, seed));
            for (const GameResult* r : {&a, &b}) {
                if (!r->black.error.empty() || !r->white.error.empty()) {
                    std::fprintf(stderr, "game failed: %s / %s\n", r->black.error.c_str(),
                                 r->white.error.c_str());
                    return 1;
                }
            }
            clean += a.seconds;
            noisy += b.seconds;
            faults += b.to_white.dropped + b.to_white.corrupted + b.to_black.dropped +
                      b.to_black.corrupted;
            resends += b.black.resends + b.white.resends;
            clean_resends += a.black.resends + a.white.resends;
        }
        const double per_fault_ms =
            faults ? (noisy - clean) * 1000 / static_cast<double>(faults) : 0;
        char name[16], trips[16] = "-";
        if (baud) {
            std::snprintf(name, sizeof name, "%ld baud", baud);
            std::snprintf(trips, sizeof trips, "%.1f",
                          per_fault_ms / (80000.0 / static_cast<double>(baud)));
        } else {
            std::snprintf(name, sizeof name, "loopback");
        }
        std::printf("%-9s %8.2f %8.2f %7llu %8d %8d %12.1f %12s\n", name, clean, noisy,
                    static_cast<unsigned long long>(faults), resends, clean_resends, per_fault_ms,
                    trips);
        std::fflush(stdout);
    }
    return 0;
}
