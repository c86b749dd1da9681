// SPDX-License-Identifier: MIT
// Waits resumed after a signal with the time left.
#include "wait.h"

#include <sys/wait.h>
#include <time.h>

#include <cerrno>

namespace dazido {

std::int64_t monotonic_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int poll_within(pollfd* fds, nfds_t count, int timeout_ms) {
    const std::int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
    int wait = timeout_ms;
    for (;;) {
        int ready = ::poll(fds, count, wait);
        if (ready >= 0 || errno != EINTR) return ready;
        if (deadline < 0) continue;
        std::int64_t left = deadline - monotonic_ms();
        wait = left > 0 ? static_cast<int>(left) : 0;
    }
}

void pause_ms(int ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores what is left of the pause when a signal cuts it short.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

pid_t wait_for_child(pid_t pid, int* status, int options) {
    for (;;) {
        pid_t done = ::waitpid(pid, status, options);
        if (done >= 0 || errno != EINTR) return done;
    }
}

}  // namespace dazido
