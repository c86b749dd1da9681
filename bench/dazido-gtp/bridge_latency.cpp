// SPDX-License-Identifier: MIT
// What dazido-gtp adds to a move, and its CPU while genmove waits.
//
// A peer process plays Black on a listen: line with the library's own
// calls. Against it, twice, White is played over loopback TCP:
//   through dazido-gtp, as a board program plays: "genmove black" waits
//     for the peer's move, "play white V" sends ours;
//   with the library's calls directly, in this process: receivexy in a
//     loop without pause, and sendxy.
// Each move is timed from the sending side's call (the peer's sendxy, our
// write of "play") to the moment the other side has it (the GTP response
// read here, the peer's receivexy returning), on CLOCK_MONOTONIC, which
// the processes share. The difference of the two runs' figures is what
// the bridge adds. Black fills the board from the bottom row, White from
// the top, so every move is a stone and no group is ever short of air.
// Then "genmove black" is left waiting while the peer sits still, and
// dazido-gtp's CPU time is read from /proc/PID/schedstat over the wait; and
// once more over as long a time with no command at all (the game going on,
// the bridge reading the line between commands).
//
//   bench_bridge_latency [moves [seconds]]      (default 100 moves a side, 10 s)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dazido.h"
#include "gtp_child.h"
#include "loopback.h"

namespace {

using dazido_bench::Child;
using dazido_bench::now_ns;
using dazido_bench::percentile_us;

constexpr int size = 19;
const char* const columns = "ABCDEFGHJKLMNOPQRST";

// Black's i-th point, counted from the bottom left; White's from the top.
std::pair<int, int> black_point(int i) { return {i % size + 1, i / size + 1}; }
std::pair<int, int> white_point(int i) { return {i % size + 1, size - i / size}; }
std::string vertex(std::pair<int, int> p) { return columns[p.first - 1] + std::to_string(p.second); }

bool put(int fd, std::int64_t value) {
    return ::write(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}
bool get(int fd, std::int64_t& value) {
    return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// The peer, Black: tells it is listening, then per move pair sends the
// time just before its sendxy, and the time its receivexy handed White's
// move over. After the last pair it sits still for `still_s` seconds and
// plays once more.
int peer(int port, int moves, int still_s, int out) {
    const std::string line = "listen:127.0.0.1:" + std::to_string(port);
    ::setenv("DAZIDO_PORT1", line.c_str(), 1);
    ::setenv("DAZIDO_BOARDSIZE", "19", 1);
    ::setenv("DAZIDO_QUIET", "1", 1);
    if (!initcom(1)) return 1;
    put(out, 0);  // listening
    if (!newgame(1)) return 2;
    for (int i = 0; i <= moves; ++i) {
        if (i == moves) ::sleep(static_cast<unsigned>(still_s + 1));
        const auto p = black_point(i);
        const std::int64_t sent = now_ns();
        if (!sendxy(p.first, p.second)) return 3;
        put(out, sent);
        if (i == moves) {
            // Stays on the line while the board program's player "thinks".
            ::sleep(static_cast<unsigned>(still_s + 1));
            break;
        }
        int x = 0, y = 0;
        while (!receivexy(&x, &y)) {
        }
        put(out, now_ns());
    }
    closecom();
    return 0;
}

struct Figures {
    std::vector<std::int64_t> to_white, to_black;  // ns: the peer's moves, ours
    double cpu_share = -1;
    double waited_s = 0;
    double idle_share = -1;  // between commands, the game going on
    double idle_s = 0;
};

std::int64_t cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    std::int64_t ns = -1;
    in >> ns;
    return ns;
}

bool through_bridge(int moves, int still_s, Figures& f) {
    const int port = dazido_bench::unused_port();
    int times[2];
    if (::pipe(times) != 0) return false;
    Child black([&] { return peer(port, moves, still_s, times[1]); });
    ::close(times[1]);
    std::int64_t t = 0;
    if (!get(times[0], t)) return false;
    GtpChild bridge({DAZIDO_GTP_BIN, "--line", "tcp:127.0.0.1:" + std::to_string(port)},
                    {"DAZIDO_QUIET=1", "DAZIDO_TRACE=", "DAZIDO_SGF="}, "");
    if (!bridge.ask("boardsize 19").success) return false;
    for (int i = 0; i < moves; ++i) {
        if (!bridge.write("genmove black\n")) return false;
        const GtpResponse r = bridge.read_response(30000);
        const std::int64_t arrived = now_ns();
        if (!r.success || r.text != vertex(black_point(i)) || !get(times[0], t)) {
            std::fprintf(stderr, "move %d: genmove gave \"%s\"\n", i, r.text.c_str());
            return false;
        }
        f.to_white.push_back(arrived - t);
        const std::int64_t sent = now_ns();
        if (!bridge.write("play white " + vertex(white_point(i)) + "\n")) return false;
        if (!bridge.read_response(30000).success || !get(times[0], t)) return false;
        f.to_black.push_back(t - sent);
    }
    // The wait: the peer sits still while genmove waits.
    if (!bridge.write("genmove black\n")) return false;
    ::usleep(200000);
    const std::int64_t cpu0 = cpu_ns(bridge.pid()), wall0 = now_ns();
    const GtpResponse last = bridge.read_response((still_s + 30) * 1000);
    const std::int64_t cpu1 = cpu_ns(bridge.pid()), wall1 = now_ns();
    if (!last.success || cpu0 < 0 || cpu1 < 0) return false;
    f.waited_s = static_cast<double>(wall1 - wall0) / 1e9;
    f.cpu_share = static_cast<double>(cpu1 - cpu0) / static_cast<double>(wall1 - wall0);
    // No command for a while: the bridge reads the line between commands.
    const std::int64_t cpu2 = cpu_ns(bridge.pid()), wall2 = now_ns();
    ::sleep(static_cast<unsigned>(still_s));
    const std::int64_t cpu3 = cpu_ns(bridge.pid()), wall3 = now_ns();
    f.idle_s = static_cast<double>(wall3 - wall2) / 1e9;
    f.idle_share = static_cast<double>(cpu3 - cpu2) / static_cast<double>(wall3 - wall2);
    bridge.ask("quit");
    black.wait();
    return true;
}

bool with_library(int moves, Figures& f) {
    const int port = dazido_bench::unused_port();
    int times[2];
    if (::pipe(times) != 0) return false;
    Child black([&] { return peer(port, moves, 0, times[1]); });
    ::close(times[1]);
    std::int64_t t = 0;
    if (!get(times[0], t)) return false;
    const std::string line = "tcp:127.0.0.1:" + std::to_string(port);
    ::setenv("DAZIDO_PORT1", line.c_str(), 1);
    ::setenv("DAZIDO_BOARDSIZE", "19", 1);
    ::setenv("DAZIDO_QUIET", "1", 1);
    if (!initcom(1) || !newgame(2)) return false;
    for (int i = 0; i < moves; ++i) {
        int x = 0, y = 0;
        while (!receivexy(&x, &y)) {
        }
        const std::int64_t arrived = now_ns();
        if (!get(times[0], t)) return false;
        f.to_white.push_back(arrived - t);
        const auto p = white_point(i);
        const std::int64_t sent = now_ns();
        if (!sendxy(p.first, p.second) || !get(times[0], t)) return false;
        f.to_black.push_back(t - sent);
    }
    closecom();
    return true;
}

void row(const char* what, const std::vector<std::int64_t>& ns) {
    std::printf("| %s | %zu | %.1f us | %.1f us | %.1f us | %.1f us |\n", what, ns.size(),
                percentile_us(ns, 0.5), percentile_us(ns, 0.9), percentile_us(ns, 0.99),
                percentile_us(ns, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::atoi(argv[1]) : 100;
    const int still_s = argc > 2 ? std::atoi(argv[2]) : 10;
    if (moves < 1 || moves > 170 || still_s < 1) {
        std::fprintf(stderr, "usage: bench_bridge_latency [moves 1..170 [seconds]]\n");
        return 2;
    }
    Figures bridge, library;
    if (!through_bridge(moves, still_s, bridge)) {
        std::fprintf(stderr, "the game through dazido-gtp failed\n");
        return 1;
    }
    if (!with_library(moves, library)) {
        std::fprintf(stderr, "the game with the library's calls failed\n");
        return 1;
    }
    std::printf("| move | moves | p50 | p90 | p99 | max |\n|---|---|---|---|---|---|\n");
    row("the line's move to the genmove response (through dazido-gtp)", bridge.to_white);
    row("the line's move to receivexy (library only)", library.to_white);
    row("a play command to the peer's receivexy (through dazido-gtp)", bridge.to_black);
    row("sendxy to the peer's receivexy (library only)", library.to_black);
    std::printf("added at p50: %.1f us (the line's move), %.1f us (the board program's)\n",
                percentile_us(bridge.to_white, 0.5) - percentile_us(library.to_white, 0.5),
                percentile_us(bridge.to_black, 0.5) - percentile_us(library.to_black, 0.5));
    std::printf("CPU while genmove waited %.1f s: %.2f%% of one core\n", bridge.waited_s,
                bridge.cpu_share * 100);
    std::printf("CPU between commands, %.1f s: %.2f%% of one core\n", bridge.idle_s,
                bridge.idle_share * 100);
    return 0;
}
