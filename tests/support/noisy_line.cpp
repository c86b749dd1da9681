// SPDX-License-Identifier: MIT
// The noisy line: see noisy_line.h.
#include "noisy_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

namespace {

long long now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// splitmix64: small, fast, and the same sequence on every machine.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

struct Held {
    long long due_us;
    std::vector<std::uint8_t> bytes;
};

// One direction of the line: what was read from one end, on its way to the
// other.
struct Direction {
    Random random;
    int since_fault;
    std::deque<Held> queue;
    long long last_due_us = 0;
    long long line_free_us = 0;  // paced: when the line can start the next byte
    bool source_closed = false;
    bool sink_shut = false;
};

}  // namespace

NoisyLine::NoisyLine(int end_a, int end_b, const NoiseSettings& settings)
    : ends_{end_a, end_b}, settings_(settings) {
    for (int fd : ends_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

NoisyLine::~NoisyLine() { cut(); }

void NoisyLine::cut() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int& fd : ends_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

NoiseCounts NoisyLine::a_to_b() const {
    std::lock_guard<std::mutex> lock(counts_mutex_);
    return counts_[0];
}

NoiseCounts NoisyLine::b_to_a() const {
    std::lock_guard<std::mutex> lock(counts_mutex_);
    return counts_[1];
}

void NoisyLine::run() {
    const NoiseSettings& s = settings_;
    // Faults are kept `fault_spacing` bytes apart; outside that gap they are
    // drawn more often, so that over a long stream the rates are as given.
    double fault_rate = s.drop_rate + s.corrupt_rate;
    double raise = 1.0;
    if (s.fault_spacing > 0 && fault_rate > 0 && fault_rate * s.fault_spacing < 0.9)
        raise = 1.0 / (1.0 - fault_rate * s.fault_spacing);

    Direction directions[2];
    for (int d = 0; d < 2; ++d) {
        directions[d].random.state = s.seed * 2 + static_cast<std::uint64_t>(d);
        directions[d].since_fault = s.fault_spacing;
    }

    // Paced: how long one byte occupies the line.
    const long long byte_us = s.baud > 0 ? (10 * 1000000LL + s.baud - 1) / s.baud : 0;
    // When the front byte of a direction may be written: its due time, and
    // when paced, the moment its last bit has crossed the line.
    auto ready_us = [&](const Direction& dir) {
        long long due = dir.queue.front().due_us;
        return byte_us > 0 ? std::max(due, dir.line_free_us) + byte_us : due;
    };

    while (!stop_) {
        long long now = now_us();
        pollfd fds[2];
        long long timeout_us = 20000;  // also how often stop_ is looked at
        for (int d = 0; d < 2; ++d) {
            fds[d] = {ends_[d], static_cast<short>(directions[d].source_closed ? 0 : POLLIN), 0};
        }
        for (int d = 0; d < 2; ++d) {
            const Direction& dir = directions[d];
            if (dir.queue.empty()) continue;
            long long wait = ready_us(dir) - now;
            if (wait <= 0) {
                fds[1 - d].events |= POLLOUT;
            } else if (wait < timeout_us) {
                timeout_us = wait;
            }
        }
        // An end with nothing to wait for is left out (a closed one would
        // report POLLHUP at once, again and again).
        for (pollfd& fd : fds) {
            if (fd.events == 0) fd.fd = -1;
        }
        timespec timeout{static_cast<time_t>(timeout_us / 1000000),
                         static_cast<long>(timeout_us % 1000000) * 1000};
        if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) return;
        now = now_us();

        for (int d = 0; d < 2; ++d) {
            Direction& dir = directions[d];
            NoiseCounts& counts = counts_[d];
            if (!dir.source_closed && (fds[d].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buffer[4096];
                ssize_t n = read(ends_[d], buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    dir.source_closed = true;
                } else if (n > 0) {
                    Held held;
                    std::uint64_t dropped = 0, corrupted = 0, duplicated = 0;
                    for (ssize_t i = 0; i < n; ++i) {
                        std::uint8_t b = buffer[i];
                        bool may_fault = dir.since_fault >= s.fault_spacing;
                        double r = dir.random.unit();
                        ++dir.since_fault;
                        if (may_fault && r < s.drop_rate * raise) {
                            ++dropped;
                            dir.since_fault = 0;
                            continue;
                        }
                        if (may_fault && r < fault_rate * raise) {
                            b = static_cast<std::uint8_t>(b ^ (1 + dir.random.next() % 255));
                            ++corrupted;
                            dir.since_fault = 0;
                        }
                        held.bytes.push_back(b);
                        if (dir.random.unit() < s.duplicate_rate) {
                            held.bytes.push_back(b);
                            ++duplicated;
                        }
                    }
                    long long delay =
                        s.max_delay_ms > 0
                            ? static_cast<long long>(dir.random.next() % (s.max_delay_ms + 1)) *
                                  1000
                            : 0;
                    held.due_us = std::max(now + delay, dir.last_due_us);
                    dir.last_due_us = held.due_us;
                    std::lock_guard<std::mutex> lock(counts_mutex_);
                    counts.bytes_in += static_cast<std::uint64_t>(n);
                    counts.dropped += dropped;
                    counts.corrupted += corrupted;
                    counts.duplicated += duplicated;
                    if (!held.bytes.empty()) dir.queue.push_back(std::move(held));
                }
            }
            // Pass on what is due, in order; a full socket keeps the rest.
            // Paced, one byte at a time, each when its time on the line is
            // over (a late pass catches up, so the rate stays exact).
            while (!dir.queue.empty() && ready_us(dir) <= now) {
                Held& front = dir.queue.front();
                std::size_t size = byte_us > 0 ? 1 : front.bytes.size();
                ssize_t n =
                    send(ends_[1 - d], front.bytes.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) break;
                    dir.queue.clear();  // the receiving side has gone
                    break;
                }
                if (byte_us > 0) dir.line_free_us = ready_us(dir);
                {
                    std::lock_guard<std::mutex> lock(counts_mutex_);
                    counts.bytes_out += static_cast<std::uint64_t>(n);
                }
                front.bytes.erase(front.bytes.begin(), front.bytes.begin() + n);
                if (front.bytes.empty()) dir.queue.pop_front();
            }
            if (dir.source_closed && dir.queue.empty() && !dir.sink_shut) {
                shutdown(ends_[1 - d], SHUT_WR);
                dir.sink_shut = true;
            }
        }
        if (directions[0].sink_shut && directions[1].sink_shut) return;
    }
}
