// SPDX-License-Identifier: MIT
// A peer that fails on cue, for the peer-fault tests: it plays White with the
// library's own game core up to a chosen moment, leaves a marker file there,
// then does what the test asked (nothing, so that the test can kill it; close
// its end of the line and linger; or exit).
//
//   fault_peer LINE MOMENT ACTION MARKER [PIDFILE]
//     LINE     stdio (an exec: child), fd:N (the inherited master side of a
//              pseudo-terminal the program opens as a serial device), or
//              listen-fd:N (accept one connection
//              on the inherited listening socket N)
//     MOMENT   newgame    at once: the peer never answers the proposal
//              sendxy     after the game has started, as soon as the
//                         program's first move arrives, unacknowledged
//              receivexy  after taking the program's first move: the
//                         program now waits for ours, which never comes
//              play:N     no fault: plays White's first N moves from a
//                         fixed list, then answers until the line closes
//                         (ACTION is then ignored; write "-")
//     ACTION   hang | close | exit | hostile:SECONDS
//     MARKER   file created at MOMENT (and MARKER.game once the game has
//              started, for the sendxy and receivexy moments)
//     PIDFILE  file our process id is written to, first thing
//
// "hostile:SECONDS" (socket lines only) sends random bytes as fast as the line takes them for
// SECONDS (or until the program has gone), then closes the line and writes
// the number of bytes sent to MARKER.sent. The bytes never happen to form a packet
// with a good checksum: a truly random stream does so about once in a
// million bytes, and the program would then rightly take it for a move and
// leave its wait. Everything else (packet starts, broken and bad-checksum
// packets, chat bytes) comes at full rate.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "clock.h"
#include "gmp_protocol.h"
#include "posix/fd_line.h"

namespace {

void touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}

[[noreturn]] void hang() {
    for (;;) ::pause();
}

int usage() {
    std::fprintf(
        stderr,
        "usage: fault_peer stdio|fd:N|listen-fd:N newgame|sendxy|receivexy hang|close|exit "
        "MARKER [PIDFILE]\n"
        "       ACTION may also be hostile:SECONDS\n");
    return 2;
}

// Spoils any packet with a good checksum that the random bytes would form,
// by the framing rule: 0x00-0x03 start a packet, bytes with bit 7 set
// continue one, any other byte breaks it. Kept across buffers.
struct Spoiler {
    std::uint8_t bytes[4] = {};
    int count = 0;

    void pass(std::uint8_t& b) {
        if (b < 4) {
            bytes[0] = b;
            count = 1;
            return;
        }
        if (b < 0x80 || count == 0) {
            count = 0;
            return;
        }
        if (count == 3) {
            // b would complete the packet: make the checksum (already
            // sent) wrong for it by changing b's low bits if needed.
            unsigned sum = (bytes[0] + bytes[2] + b) & 0x7F;
            if (bytes[1] == (0x80 | sum)) b = static_cast<std::uint8_t>(b ^ 1);
            count = 0;
            return;
        }
        bytes[count++] = b;
    }
};

// Random bytes at full speed for `seconds`, then the line is closed. How
// many bytes went out is written to `report` at the end.
int hostile(int fd, int seconds, const std::string& report) {
    unsigned long long sent = 0;
    // Written under another name and renamed: the test reads the report as
    // soon as it exists, so it must never see it empty.
    auto tell = [&] {
        const std::string partial = report + ".partial";
        if (FILE* f = std::fopen(partial.c_str(), "w")) {
            std::fprintf(f, "%llu\n", sent);
            std::fclose(f);
            std::rename(partial.c_str(), report.c_str());
        }
    };
    std::uint64_t state = 0x243F6A8885A308D3ull;
    Spoiler spoiler;
    std::uint8_t buffer[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    while (std::chrono::steady_clock::now() < until) {
        for (std::size_t i = 0; i < sizeof buffer; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(buffer + i, &state, 8);
        }
        for (std::uint8_t& b : buffer) spoiler.pass(b);
        // Whatever the program sends back is read and thrown away, so that
        // neither side blocks on a full socket.
        std::uint8_t sink[4096];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        ssize_t n = ::send(fd, buffer, sizeof buffer, MSG_NOSIGNAL);
        if (n < 0) break;  // the program has gone
        sent += static_cast<unsigned long long>(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    tell();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string line = argv[1];
    const std::string moment = argv[2];
    const std::string action = argv[3];
    const std::string marker = argv[4];
    if (argc > 5) {
        FILE* f = std::fopen(argv[5], "w");
        if (f) {
            std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
            std::fclose(f);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);

    int fd = -1;
    bool is_socket = true;
    if (line == "stdio") {
        fd = 0;
    } else if (line.rfind("fd:", 0) == 0) {
        fd = std::atoi(line.c_str() + 3);
        is_socket = false;
    } else if (line.rfind("listen-fd:", 0) == 0) {
        int listener = std::atoi(line.c_str() + 10);
        fd = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    if (fd < 0) return usage();

    dazido::FdLine transport(fd, is_socket, "program");
    dazido::SteadyClock clock;
    dazido::GmpSettings settings;
    settings.newgame_timeout_ms = 30000;
    auto gmp_side = dazido::gmp_game(transport, clock, settings);
    dazido::Game& gmp = *gmp_side;

    if (moment.rfind("play:", 0) == 0) {
        static const int white_moves[][2] = {{16, 17}, {4, 17}, {16, 3},  {3, 4},   {10, 11},
                                             {0, 0},   {10, 3}, {17, 11}, {11, 17}, {14, 14}};
        const int moves = std::atoi(moment.c_str() + 5);
        if (!gmp.newgame(2)) return 1;
        for (int i = 0; i < moves && i < 10; ++i) {
            int x = 0, y = 0;
            while (!gmp.receivexy(&x, &y)) {
                if (gmp.line_gone()) return 1;
            }
            if (!gmp.sendxy(white_moves[i][0], white_moves[i][1])) return 1;
        }
        int x = 0, y = 0;
        while (!gmp.line_gone()) gmp.receivexy(&x, &y);
        touch(marker);
        return 0;
    }
    if (moment == "sendxy" || moment == "receivexy") {
        if (!gmp.newgame(2)) {
            std::fprintf(stderr, "fault_peer: newgame: %s\n", gmp.error().c_str());
            return 1;
        }
        // The program's move must come after this: one that came while our
        // set-up was still going on was acknowledged by it.
        touch(marker + ".game");
    } else if (moment != "newgame") {
        return usage();
    }
    if (moment == "sendxy") {
        // The program's MOVE arrives; it is read off the line but never
        // acknowledged.
        std::uint8_t buffer[64];
        while (transport.read(buffer, sizeof buffer, 1000) == 0) {
        }
    } else if (moment == "receivexy") {
        int x = 0, y = 0;
        while (!gmp.receivexy(&x, &y)) {
            if (gmp.line_gone()) return 1;
        }
    }
    touch(marker);

    if (action.rfind("hostile:", 0) == 0) {
        hostile(fd, std::atoi(action.c_str() + 8), marker + ".sent");
        hang();
    }
    if (action == "exit") return 0;  // the line closes with the process
    if (action == "close") {
        ::shutdown(fd, SHUT_RDWR);
        transport.close();
    }
    hang();
}
