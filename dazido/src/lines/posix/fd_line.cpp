// SPDX-License-Identifier: MIT
// Reading and writing a line over one POSIX file descriptor.
#include "fd_line.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../no_sigpipe.h"
#include "wait.h"

namespace dazido {

std::string system_error(int error_number) { return std::strerror(error_number); }

FdLine::FdLine(int fd, bool is_socket, std::string name)
    : fd_(fd), is_socket_(is_socket), name_(std::move(name)) {}

long FdLine::gone(const std::string& reason) {
    if (!gone_) error_ = reason;
    gone_ = true;
    return -1;
}

long FdLine::read(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
    if (gone_ || fd_ < 0) return gone("the line is closed");
    pollfd p{fd_, POLLIN, 0};
    int ready = poll_within(&p, 1, timeout_ms);
    if (ready < 0) return gone(name_ + ": " + system_error(errno));
    if (ready == 0) return 0;
    ssize_t got;
    do {
        got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return got;
    if (got == 0) return gone(closed_reason());
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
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
        // A socket is told not to raise SIGPIPE; a pipe or terminal cannot
        // be, so the signal is held back on this thread for the write.
        ssize_t put = -1;
        if (is_socket_)
            put = ::send(fd_, data + done, size - done, MSG_NOSIGNAL);
        else
            without_sigpipe([&] { put = ::write(fd_, data + done, size - done); });
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A slow serial line: wait for room, but not for ever.
            pollfd p{fd_, POLLOUT, 0};
            if (poll_within(&p, 1, 5000) > 0) continue;
            gone(name_ + ": the line accepts no more bytes");
            return false;
        }
        if (put < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO)) {
            gone(closed_reason());
            return false;
        }
        gone(name_ + ": " + system_error(put < 0 ? errno : EIO));
        return false;
    }
    return true;
}

void FdLine::close() {
    if (fd_ >= 0) ::close(fd_);  // nothing useful to do if close fails
    fd_ = -1;
    gone_ = true;
    if (error_.empty()) error_ = "the line is closed";
}

}  // namespace dazido
