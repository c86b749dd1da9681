// SPDX-License-Identifier: MIT
// Move latency between two programs as their operators see it: two real
// gocomtest processes in pseudo-terminals, connected over TCP on loopback
// with the real library. Each move is timed from the Enter after its y
// coordinate on one screen to its " x,y = " line on the other screen, so the
// terminal layer and the program's printing are included.
//
//   bench_program_latency [moves per side]      (default 40)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogue.h"
#include "loopback.h"
#include "pty_session.h"

namespace {

PtyOptions program(const std::string& line) {
    PtyOptions o;
    o.argv = {GOCOMTEST_BIN};
    o.env = {"LD_LIBRARY_PATH=" DAZIDO_LIB_DIR, "DAZIDO_PORT1=" + line};
    return o;
}

bool answer(PtySession& session, const std::string& prompt, const std::string& text,
            int occurrence) {
    if (!session.wait_for(prompt, 20000, occurrence)) return false;
    session.type(text + "\r");
    return true;
}

// Types x once its prompt is there and waits for the y prompt; the caller
// types y and starts the clock.
bool type_x(PtySession& session, int x, int occurrence) {
    if (!answer(session, dialogue::x_prompt, std::to_string(x), occurrence)) return false;
    return session.wait_for(dialogue::y_prompt, 20000, occurrence);
}

}  // namespace

int main(int argc, char** argv) {
    const int per_side = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::string port = std::to_string(dazido_bench::unused_port());
    PtySession black(program("listen:127.0.0.1:" + port));
    if (!answer(black, dialogue::port_prompt, "1", 1) || !black.wait_for(dialogue::colour_prompt))
        return 1;
    PtySession white(program("tcp:127.0.0.1:" + port));
    if (!answer(white, dialogue::port_prompt, "1", 1) ||
        !answer(black, dialogue::colour_prompt, "1", 1) ||
        !answer(white, dialogue::colour_prompt, "2", 1) || !black.wait_for(dialogue::game_starts) ||
        !white.wait_for(dialogue::game_starts)) {
        std::fprintf(stderr, "the game did not start:\n%s\n", black.output().c_str());
        return 1;
    }
    std::vector<std::int64_t> latencies;
    for (int i = 0; i < per_side; ++i) {
        // Legal moves that capture nothing: Black on odd columns, White on even.
        struct Step {
            PtySession& from;
            PtySession& to;
            int x, y;
        } steps[] = {{black, white, 1 + 2 * (i % 10), 1 + i / 10},
                     {white, black, 2 + 2 * (i % 9), 1 + i / 9}};
        for (auto& s : steps) {
            if (!type_x(s.from, s.x, i + 1)) return 1;
            std::int64_t start = dazido_bench::now_ns();
            s.from.type(std::to_string(s.y) + "\r");
            if (!s.to.wait_for(dialogue::received, 20000, i + 1)) {
                std::fprintf(stderr, "move %d did not arrive:\n%s\n", i, s.to.output().c_str());
                return 1;
            }
            latencies.push_back(dazido_bench::now_ns() - start);
        }
    }
    std::printf(
        "moves: %zu   Enter after y -> \" x,y = \" on the other screen: p50 %.2f ms, "
        "p90 %.2f ms, max %.2f ms\n",
        latencies.size(), dazido_bench::percentile_us(latencies, 0.5) / 1000,
        dazido_bench::percentile_us(latencies, 0.9) / 1000,
        dazido_bench::percentile_us(latencies, 1.0) / 1000);
    return 0;
}
