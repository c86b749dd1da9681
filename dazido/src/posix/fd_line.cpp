/*
 * Moves bytes over a file descriptor with poll-based timeouts and folds each hard failure into a
 * sticky gone state whose first reason is kept. read returns a byte count, 0 for a timeout or
 * interruption, or -1 once gone; write either sends everything or marks the line gone. Subclasses
 * supply closed_reason() to explain why a peer left.
 */
#include "fd_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dazido {

std::string system_error(int error_number) { return std::strerror(error_number); }

FdLine::FdLine(int fd, bool is_socket, std::string name)
    : fd_(fd), is_socket_(is_socket), name_(std::move(name)) {}

// Only the first reason is kept: a write after the peer closed still reports the peer's reason,
// not "the line is closed".
long FdLine::gone(const std::string& reason) {
    if (!gone_) error_ = reason;
    gone_ = true;
    return -1;
}

long FdLine::read(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
    if (gone_ || fd_ < 0) return gone("the line is closed");
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    // An interrupted poll counts as a timeout with nothing read.
    if (ready < 0) return errno == EINTR ? 0 : gone(name_ + ": " + system_error(errno));
    if (ready == 0) return 0;
    ssize_t got = ::read(fd_, buffer, size);
    if (got > 0) return got;
    // Zero bytes after poll reported input means end of file, so the peer has closed.
    if (got == 0) return gone(closed_reason());
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    // A pty whose other side has closed reads as EIO.
    if (errno == EIO || errno == ECONNRESET) return gone(closed_reason());
    return gone(name_ + ": " + system_error(errno));
}

bool FdLine::write(const std::uint8_t* data, std::size_t size) {
    if (gone_ || fd_ < 0) {
        gone("the line is closed");
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a send to a closed socket into EPIPE instead of SIGPIPE.
        ssize_t put = is_socket_ ? ::send(fd_, data + done, size - done, MSG_NOSIGNAL)
                                 : ::write(fd_, data + done, size - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A slow serial line: wait for room, but not for ever.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) > 0) continue;
            gone(name_ + ": the line accepts no more bytes");
            return false;
        }
        if (put < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO)) {
            gone(closed_reason());
            return false;
        }
        // A write returning 0 without an error is reported as EIO.
        gone(name_ + ": " + system_error(put < 0 ? errno : EIO));
        return false;
    }
    return true;
}

void FdLine::close() {
    if (fd_ >= 0) ::close(fd_);  // nothing useful to do if close fails
    fd_ = -1;
    gone_ = true;
    // A reason already set by a failure survives close.
    if (error_.empty()) error_ = "the line is closed";
}

}  // namespace dazido
