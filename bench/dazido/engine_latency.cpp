// SPDX-License-Identifier: MIT
// A GTP engine against a GMP peer, as the operator sees them: the real
// gocomtest in a pseudo-terminal with the real library, its port 1 wired to a
// stand-in opponent that this same program becomes in a child process
// (a GTP engine on a gtp: line, or a GMP peer on an exec: line).
//
//   latency  each opponent move is timed from the moment the opponent writes
//            it (the GTP answer line; the GMP move packet) to the program's
//            " x,y = " line on the screen. The opponent takes the time just
//            before its write and logs it; CLOCK_MONOTONIC is one clock for
//            the machine. The opponent thinks 30 ms before each move, so the
//            program is in its receivexy loop when the move comes.
//   CPU      then the opponent thinks for ever; the program's CPU time (from
//            /proc/PID/schedstat) over the wait, as a share of one core.
//
//   bench_engine_latency [moves [seconds]]      (default 60 moves, 10 s)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue.h"
#include "loopback.h"
#include "pty_session.h"
#include "session.h"

namespace {

using dazido_bench::now_ns;

// The opponent's n-th move (0-based), legal and capturing nothing: the
// program plays Black on odd columns, the opponent White on even ones.
void white_move(int n, int& x, int& y) {
    x = 2 + 2 * (n % 9);
    y = 1 + n / 9;
}

void log_time(const std::string& log, std::int64_t t) {
    std::ofstream out(log, std::ios::app);
    out << t << "\n";
}

void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(1, bytes.data() + done, bytes.size() - done);
        if (put <= 0) std::_Exit(0);
        done += static_cast<std::size_t>(put);
    }
}

// The GTP engine: answers every command at once, genmove after `think_ms`
// (a negative think: never).
int gtp_engine(const std::string& log, int think_ms) {
    const char* columns = "ABCDEFGHJKLMNOPQRST";
    std::string pending;
    int moves = 0;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            std::istringstream words(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            std::string id, command;
            words >> id >> command;
            std::string text;
            if (command == "protocol_version") text = "2";
            if (command == "list_commands") text = "boardsize\nclear_board\nkomi\nplay\ngenmove";
            if (command == "genmove") {
                if (think_ms < 0) ::pause();
                std::this_thread::sleep_for(std::chrono::milliseconds(think_ms));
                int x = 0, y = 0;
                white_move(moves++, x, y);
                text = columns[x - 1] + std::to_string(y);
                std::int64_t t = now_ns();
                write_all("=" + id + " " + text + "\n\n");
                log_time(log, t);
                continue;
            }
            write_all("=" + id + (text.empty() ? "" : " " + text) + "\n\n");
            if (command == "quit") return 0;
        }
    }
}

// The GMP peer, White: the protocol session of the library itself does the
// acknowledging; a move follows each of ours after `think_ms`.
int gmp_peer(const std::string& log, int think_ms) {
    dazido::Session session(19);
    session.set_colour(dazido::Stone::white);
    auto now_ms = [] { return now_ns() / 1000000; };
    std::int64_t reply_at = -1;
    int moves = 0;
    for (;;) {
        int wait = 100;
        if (reply_at >= 0) wait = static_cast<int>(std::max<std::int64_t>(0, reply_at - now_ms()));
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, wait) > 0) {
            std::uint8_t buffer[256];
            ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) return 0;
            session.receive(buffer, static_cast<std::size_t>(got), now_ms());
        }
        session.tick(now_ms());
        dazido::SessionEvent event;
        while (session.next_event(event))
            if (event.kind == dazido::SessionEvent::Kind::move && think_ms >= 0)
                reply_at = now_ms() + think_ms;
        if (reply_at >= 0 && now_ms() >= reply_at && !session.pending()) {
            int x = 0, y = 0;
            white_move(moves++, x, y);
            std::int64_t t = now_ns();
            session.send(dazido::Command::move,
                         static_cast<std::uint16_t>(0x200 + (y - 1) * 19 + x), now_ms());
            reply_at = -1;
            auto& out = session.output();
            write_all(std::string(out.begin(), out.end()));
            out.clear();
            log_time(log, t);
        }
        auto& out = session.output();
        if (!out.empty()) {
            write_all(std::string(out.begin(), out.end()));
            out.clear();
        }
    }
}

std::string self_path() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
}

// Nanoseconds the process has run on a CPU.
std::int64_t cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    std::int64_t ns = -1;
    in >> ns;
    return ns;
}

bool answer(PtySession& session, const std::string& prompt, const std::string& text,
            int occurrence) {
    if (!session.wait_for(prompt, 20000, occurrence)) return false;
    session.type(text + "\r");
    return true;
}

PtySession* start_program(const std::string& line) {
    PtyOptions o;
    o.argv = {GOCOMTEST_BIN};
    o.env = {"LD_LIBRARY_PATH=" DAZIDO_LIB_DIR, "DAZIDO_PORT1=" + line};
    auto* session = new PtySession(o);
    if (!answer(*session, dialogue::port_prompt, "1", 1) ||
        !answer(*session, dialogue::colour_prompt, "1", 1) ||
        !session->wait_for(dialogue::game_starts)) {
        std::fprintf(stderr, "the game did not start:\n%s\n", session->output().c_str());
        delete session;
        return nullptr;
    }
    return session;
}

bool play_move(PtySession& session, int i) {
    return answer(session, dialogue::x_prompt, std::to_string(1 + 2 * (i % 10)), i + 1) &&
           answer(session, dialogue::y_prompt, std::to_string(1 + i / 10), i + 1);
}

std::vector<std::int64_t> read_times(const std::string& log) {
    std::vector<std::int64_t> times;
    std::ifstream in(log);
    for (std::int64_t t; in >> t;) times.push_back(t);
    return times;
}

int measure(const std::string& name, const std::string& line_kind, const std::string& mode,
            int moves, int seconds) {
    const std::string dir = make_temp_dir("bench-engine");
    const std::string log = dir + "/times";
    const std::string self = self_path();
    std::unique_ptr<PtySession> game(
        start_program(line_kind + self + " " + mode + " " + log + " 30"));
    if (!game) return 1;
    std::vector<std::int64_t> seen;
    for (int i = 0; i < moves; ++i) {
        if (!play_move(*game, i)) return 1;
        if (!game->wait_for(dialogue::received, 20000, i + 1)) {
            std::fprintf(stderr, "%s: move %d did not come:\n%s\n", name.c_str(), i,
                         game->output().c_str());
            return 1;
        }
        seen.push_back(now_ns());
    }
    std::vector<std::int64_t> written = read_times(log);
    std::vector<std::int64_t> latencies;
    for (std::size_t i = 0; i < seen.size() && i < written.size(); ++i)
        latencies.push_back(seen[i] - written[i]);
    game->type("\x1b");
    game->wait_exit(5000);

    // The opponent now thinks for ever after our first move.
    std::unique_ptr<PtySession> idle(
        start_program(line_kind + self + " " + mode + " " + log + "x -1"));
    if (!idle || !play_move(*idle, 0) || !idle->wait_for(dialogue::step + "2")) return 1;
    idle->pump(200);
    const std::int64_t cpu_start = cpu_ns(idle->pid()), start = now_ns();
    idle->pump(seconds * 1000);
    const double cpu = static_cast<double>(cpu_ns(idle->pid()) - cpu_start) / 1e9;
    const double wall = static_cast<double>(now_ns() - start) / 1e9;
    idle->type("\x1b");
    idle->wait_exit(5000);

    std::printf(
        "%-4s moves %zu   opponent's write -> \" x,y = \": p50 %.3f ms, p90 %.3f ms, "
        "max %.3f ms   CPU while it thinks: %.3f s in %.1f s = %.2f%% of one core\n",
        name.c_str(), latencies.size(), dazido_bench::percentile_us(latencies, 0.5) / 1000,
        dazido_bench::percentile_us(latencies, 0.9) / 1000,
        dazido_bench::percentile_us(latencies, 1.0) / 1000, cpu, wall, 100 * cpu / wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gtp-engine" && argc > 3) return gtp_engine(argv[2], std::atoi(argv[3]));
    if (mode == "gmp-peer" && argc > 3) return gmp_peer(argv[2], std::atoi(argv[3]));
    const int moves = argc > 1 ? std::atoi(argv[1]) : 60;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (measure("GMP", "exec:", "gmp-peer", moves, seconds) != 0) return 1;
    return measure("GTP", "gtp:", "gtp-engine", moves, seconds);
}
