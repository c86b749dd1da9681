// SPDX-License-Identifier: MIT
// Reading a long record (passes only, the longest a game record gets per
// byte): the time should grow linearly with its length and the memory
// should stay that of its text.
//
//   bench_record_load
//
// Prints, per record size: the processor time to read and replay it (read_position,
// as goboard does after reading the file), the time per byte, and the growth
// of the peak resident size beyond the text itself.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "position.h"

namespace {

// The processor time of this process: on a busy machine the wall clock
// measures the other processes too.
double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string passes(std::size_t bytes) {
    std::string text = "(;SZ[19]";
    text.reserve(bytes + 16);
    while (text.size() + 9 < bytes) text += ";B[];W[]";
    return text + ")\n";
}

}  // namespace

int main() {
    std::printf("%10s %10s %10s %12s %16s\n", "MB", "moves", "CPU ms", "ns/byte", "peak RSS +KiB");
    // Up to the 14.8 MB record of passes a user met.
    for (std::size_t bytes : {1850000, 3700000, 7400000, 14800000}) {
        const std::string text = passes(bytes);
        const long before = peak_rss_kib();
        const double start = now_ms();
        goboard::Position position;
        goboard::Problem problem;
        if (!goboard::read_position(text, position, problem)) {
            std::fprintf(stderr, "%s\n", problem.what.c_str());
            return 1;
        }
        const double ms = now_ms() - start;
        std::printf("%10.1f %10d %10.1f %12.2f %16ld\n", static_cast<double>(text.size()) / 1e6,
                    position.moves, ms, ms * 1e6 / static_cast<double>(text.size()),
                    peak_rss_kib() - before);
    }
    return 0;
}
