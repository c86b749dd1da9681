// SPDX-License-Identifier: MIT
// Waits that a signal does not cut short. A signal handler in the host (the
// program's own for a window resize or a stop and continue) interrupts
// poll(), nanosleep() and waitpid() with EINTR; every wait here is resumed
// with the time that is left, so that an interruption is never reported as a
// failure and never shortens a time limit.
#ifndef DAZIDO_POSIX_WAIT_H
#define DAZIDO_POSIX_WAIT_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>

namespace dazido {

// Milliseconds on the monotonic clock.
std::int64_t monotonic_ms();

// poll() for at most `timeout_ms` in all (negative: no limit). Returns what
// poll() returns, except that it never fails with EINTR.
int poll_within(pollfd* fds, nfds_t count, int timeout_ms);

// Lets `ms` pass, whatever signals arrive meanwhile.
void pause_ms(int ms);

// waitpid() resumed after a signal; -1 only for a real failure (ECHILD).
pid_t wait_for_child(pid_t pid, int* status, int options);

}  // namespace dazido

#endif
