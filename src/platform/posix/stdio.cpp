// SPDX-License-Identifier: MIT
// Standard input and output on POSIX. Standard input that is the console's
// own terminal is read through the console's line reader (echo, erase, kill,
// end-of-file key), because the terminal itself is kept in raw mode; any
// other standard input (a file, a pipe, another terminal) is read plainly.
//
// The standard streams stay as the process was given them:
//   closed at start   the descriptor is held by /dev/null before anything
//                     else can open a file, so that neither the terminal nor
//                     the library's line ever takes its number: a closed
//                     input is the end of input at once, a closed output
//                     shows nothing
//   non-blocking      a stream handed over non-blocking is waited for as a
//                     blocking one would be: nothing is lost, and no input
//                     ends early
//   a closed pipe     a write to a pipe whose reader has gone fails; the
//                     signal it raises is kept from the process (blocked
//                     around the write, then taken back), and the failure
//                     is ignored like any other output failure
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/console_input.h"

namespace platform::posix {

namespace {

bool is_closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Runs before main, while the process has opened nothing of its own.
struct StandardStreams {
    StandardStreams() {
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (!is_closed(fd)) continue;
            int null;
            do {
                null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            } while (null < 0 && errno == EINTR);
            if (null < 0 || null == fd) continue;
            // A lower descriptor is taken, so open gave a higher one; move it.
            dup2(null, fd);
            close(null);
        }
    }
};
const StandardStreams standard_streams;

// One write of standard output with SIGPIPE kept from the process: blocked
// in this thread during the write, and a SIGPIPE that the write raised is
// taken back before it is unblocked. A SIGPIPE sent from outside before the
// write stays pending and is delivered as usual.
ssize_t write_without_sigpipe(const char* data, std::size_t size) {
    sigset_t pipe_only, old, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigpending(&pending);
    bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    ssize_t written = write(STDOUT_FILENO, data, size);
    int saved_errno = errno;
    if (written < 0 && errno == EPIPE && !already_pending) {
        timespec none{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
    return written;
}

}  // namespace

}  // namespace platform::posix

namespace platform {

std::size_t stdin_read(char* buffer, std::size_t size) {
    if (posix::console_is_stdin()) return posix::console_read_stdin(buffer, size);
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            // Standard input was handed over non-blocking: wait for input,
            // as a blocking read would.
            pollfd p{STDIN_FILENO, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        return 0;  // end of file, or a failed read: both are the end of input
    }
}

void stdout_write(const char* data, std::size_t size) {
    posix::console_note_output(data, size);
    while (size > 0) {
        ssize_t written = posix::write_without_sigpipe(data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            // Standard output was handed over non-blocking: wait until it
            // takes more, as a blocking write would.
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (written <= 0) return;  // output failures are not reported
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace platform
