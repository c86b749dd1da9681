// SPDX-License-Identifier: MIT
// CPU while the program waits for the opponent: White calls receivexy again
// and again, without pause, as the program does, while Black (a second
// process) has started the game and then stays silent. Reports the CPU time
// the waiting process used as a share of one core.
//
//   bench_idle_cpu [seconds]      (default 10)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dazido.h"
#include "loopback.h"

using dazido_bench::now_ns;

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    ::setenv("DAZIDO_QUIET", "1", 1);
    const int port = dazido_bench::unused_port();
    ::setenv("DAZIDO_PORT1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    if (!initcom(1)) return 1;
    dazido_bench::Child black([&] {
        ::setenv("DAZIDO_PORT1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        if (!initcom(1) || !newgame(1)) return 2;
        ::sleep(static_cast<unsigned>(seconds + 5));  // never moves
        return 0;
    });
    if (!newgame(2)) {
        std::fprintf(stderr, "newgame failed\n");
        return 1;
    }

    const double cpu_start = cpu_seconds();
    const std::int64_t start = now_ns();
    const std::int64_t end = start + static_cast<std::int64_t>(seconds) * 1000000000;
    long calls = 0;
    int x = 0, y = 0;
    while (now_ns() < end) {
        if (receivexy(&x, &y)) break;
        ++calls;
    }
    const double wall = static_cast<double>(now_ns() - start) / 1e9;
    const double cpu = cpu_seconds() - cpu_start;
    black.end();
    closecom();
    std::printf(
        "waited %.1f s in %ld receivexy calls (%.1f ms each): CPU %.3f s = %.2f%% of one core\n",
        wall, calls, wall * 1000 / static_cast<double>(calls), cpu, 100 * cpu / wall);
    return 0;
}
