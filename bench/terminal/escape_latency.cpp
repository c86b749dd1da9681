// SPDX-License-Identifier: MIT
// Escape latency: the real program waits for an opponent whose receivexy
// returns at once; Escape is written into its terminal and the time until
// "end of game" is on the screen is measured, over many runs.
//
//   escape_latency [runs [kitty]]     (default 50 runs)
//
// With "kitty" the benchmark plays a terminal that speaks the kitty keyboard
// protocol: it answers the start-up query and sends Escape as ESC [ 27 u,
// which needs no wait.
//
// Prints every run's time and the p50, p99 and maximum in milliseconds.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogue.h"
#include "pty_session.h"

namespace {

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    bool kitty = argc > 2 && std::string(argv[2]) == "kitty";
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        PtyOptions o;
        o.argv = {GOCOMTEST_BIN};
        o.env = {"LD_LIBRARY_PATH=" STANDIN_ROOT "/full", "STANDIN_IDLE_US=0"};
        if (kitty) o.env.push_back("TERM=xterm-kitty");
        PtySession session(o);
        if (kitty) {
            if (!session.wait_for("\x1b[?u\x1b[c")) return 1;
            session.type("\x1b[?0u\x1b[?62c");
            if (!session.wait_for("\x1b[>1u")) return 1;
        }
        if (!session.wait_for(dialogue::port_prompt)) return 1;
        session.type("1\r");
        if (!session.wait_for(dialogue::colour_prompt)) return 1;
        session.type("2\r");
        if (!session.wait_for(dialogue::step + "1\r\n")) return 1;
        session.pump(20);  // the program is in its wait loop
        double start = now_ms();
        session.type(kitty ? "\x1b[27u" : "\x1b");
        if (!session.wait_for(dialogue::end_of_game, 5000)) {
            std::fprintf(stderr, "run %d: no end of game\n%s\n", run, session.output().c_str());
            return 1;
        }
        double elapsed = now_ms() - start;
        times.push_back(elapsed);
        session.wait_exit();
        std::printf("run %2d: %.1f ms\n", run + 1, elapsed);
    }
    std::printf("%sEscape to \"end of game\" over %d runs: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                kitty ? "kitty protocol: " : "", runs, percentile(times, 0.50),
                percentile(times, 0.99), *std::max_element(times.begin(), times.end()));
    return 0;
}
