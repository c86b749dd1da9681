// SPDX-License-Identifier: MIT
// Move latency between two programs on loopback: two processes, each with
// the real library, play a game over tcp:/listen: lines, Black filling the
// board point by point and White passing (two passes in a row would end the
// game, and Black alone on the board never captures nor is captured). For
// each move: from the sendxy call in one process to receivexy handing the
// move over in the other (the moment the program would print it). Then the
// same two kinds of process bounce 4 bytes over plain TCP, for the raw round
// trip of this machine in this run.
//
//   bench_move_latency [moves]      (default 400, half in each direction;
//                                   at most 722: one stone per point)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dazido.h"
#include "loopback.h"

using dazido_bench::now_ns;

namespace {

bool read_all(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void write_all(int fd, const void* data, std::size_t size) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::_Exit(3);
}

// Waits for the next move as the program does: receivexy again and again,
// for at most 10 s (the other side has failed by then). 0 when none came.
std::int64_t receive_move() {
    const std::int64_t give_up = now_ns() + 10000000000LL;
    int x = 0, y = 0;
    while (!receivexy(&x, &y))
        if (now_ns() > give_up) return 0;
    return now_ns();
}

// White, in the child: reports when each move arrived and when it answered.
int white(int port, int moves, int report) {
    ::setenv("DAZIDO_PORT1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    if (!initcom(1) || !newgame(2)) return 2;
    for (int i = 0; i < moves; ++i) {
        std::int64_t times[2];
        times[0] = receive_move();
        times[1] = now_ns();
        if (times[0] == 0 || !sendxy(0, 0)) return 2;
        write_all(report, times, sizeof times);
    }
    closecom();
    return 0;
}

std::vector<std::int64_t> raw_round_trips(int count) {
    int port = dazido_bench::unused_port();
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    dazido_bench::Child echo([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char packet[4];
        while (read_all(fd, packet, 4)) write_all(fd, packet, 4);
        return 0;
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<std::int64_t> trips;
    char packet[4] = {0, 0x7f, 0x52, 0x2d};
    for (int i = 0; i < count; ++i) {
        std::int64_t start = now_ns();
        write_all(fd, packet, 4);
        if (!read_all(fd, packet, 4)) break;
        trips.push_back(now_ns() - start);
    }
    ::close(fd);
    ::close(listener);
    echo.wait();
    return trips;
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::atoi(argv[1]) : 400;
    const int each = moves / 2;
    if (each < 1 || each > 19 * 19) {
        std::fprintf(stderr, "moves: 2..722 (Black puts one stone on each point)\n");
        return 2;
    }
    ::setenv("DAZIDO_QUIET", "1", 1);
    const int port = dazido_bench::unused_port();
    ::setenv("DAZIDO_PORT1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    if (!initcom(1)) {
        std::fprintf(stderr, "initcom failed\n");
        return 1;
    }
    int report[2];
    if (::pipe(report) != 0) return 1;
    dazido_bench::Child child([&] {
        ::close(report[0]);
        return white(port, each, report[1]);
    });
    ::close(report[1]);
    if (!newgame(1)) {
        std::fprintf(stderr, "newgame failed\n");
        return 1;
    }
    std::vector<std::int64_t> latencies;
    for (int i = 0; i < each; ++i) {
        std::int64_t sent = now_ns();
        if (!sendxy(i % 19 + 1, i / 19 + 1)) {
            std::fprintf(stderr, "sendxy failed at move %d\n", i);
            return 1;
        }
        std::int64_t arrived = receive_move();
        std::int64_t times[2];
        if (arrived == 0 || !read_all(report[0], times, sizeof times)) {
            std::fprintf(stderr, "White's answer to move %d did not come\n", i);
            return 1;
        }
        latencies.push_back(times[0] - sent);     // ours, arriving there
        latencies.push_back(arrived - times[1]);  // theirs, arriving here
    }
    if (child.wait() != 0) {
        std::fprintf(stderr, "White failed\n");
        return 1;
    }
    closecom();

    auto trips = raw_round_trips(moves);
    double p50 = dazido_bench::percentile_us(latencies, 0.5);
    double raw = dazido_bench::percentile_us(trips, 0.5);
    std::printf(
        "moves: %zu   sendxy -> receivexy on the other side: p50 %.1f us, p90 %.1f us, "
        "p99 %.1f us, max %.1f us\n",
        latencies.size(), p50, dazido_bench::percentile_us(latencies, 0.9),
        dazido_bench::percentile_us(latencies, 0.99), dazido_bench::percentile_us(latencies, 1.0));
    std::printf("raw TCP loopback round trip (4 bytes): p50 %.1f us over %zu trips\n", raw,
                trips.size());
    std::printf("ratio move p50 / raw round trip p50: %.2f\n", raw > 0 ? p50 / raw : 0.0);
    return 0;
}
