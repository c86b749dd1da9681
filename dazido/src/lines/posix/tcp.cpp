// SPDX-License-Identifier: MIT
// TCP lines: "tcp:" connects at once; "listen:" binds at once (so a busy
// port is reported by initcom) and accepts its one peer later, in newgame.
// Both turn off Nagle's delay: the protocol sends 4-byte packets and waits
// for each answer.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "../lines.h"
#include "fd_line.h"
#include "wait.h"

namespace dazido {

namespace {

constexpr int connect_timeout_ms = 10000;

void no_delay(int fd) {
    int on = 1;
    // Only latency depends on it; the line works without.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

addrinfo* resolve(const std::string& host, const std::string& service, bool passive,
                  std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        error = host + ":" + service + ": " + ::gai_strerror(rc);
        return nullptr;
    }
    return list;
}

// Connects with a time limit: a silent host must not hang initcom.
int connect_within(const addrinfo* address, int timeout_ms, int& error_number) {
    int fd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
        error_number = errno;
        return -1;
    }
    set_nonblocking(fd);
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno == EINPROGRESS || errno == EINTR) {
        pollfd p{fd, POLLOUT, 0};
        int ready = poll_within(&p, 1, timeout_ms);
        int so_error = 0;
        socklen_t length = sizeof so_error;
        if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &length) == 0 &&
            so_error == 0)
            return fd;
        error_number = ready == 0 ? ETIMEDOUT : ready < 0 ? errno : so_error;
    } else {
        error_number = errno;
    }
    ::close(fd);
    return -1;
}

class ListenLine : public FdLine {
  public:
    ListenLine(int listener, std::string name)
        : FdLine(-1, true, std::move(name)), listener_(listener) {}
    ~ListenLine() override { ListenLine::close(); }

    bool await_peer(int timeout_ms) override {
        if (fd_ >= 0) return true;
        if (listener_ < 0) {
            error_ = name_ + ": not listening";
            return false;
        }
        // The listener does not block: a peer that connects and vanishes
        // before accept() leaves nothing to accept, and the wait goes on.
        const std::int64_t deadline = monotonic_ms() + timeout_ms;
        int fd = -1;
        peer_wait_timed_out_ = false;
        while (fd < 0) {
            std::int64_t left = deadline - monotonic_ms();
            pollfd p{listener_, POLLIN, 0};
            int ready = poll_within(&p, 1, static_cast<int>(left > 0 ? left : 0));
            if (ready == 0) {
                peer_wait_timed_out_ = true;
                error_ = "no peer connected to " + name_ + " within " +
                         std::to_string(timeout_ms / 1000) + " s";
                return false;
            }
            if (ready < 0) {
                error_ = name_ + ": " + system_error(errno);
                return false;
            }
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK &&
                errno != ECONNABORTED && errno != EPROTO) {
                error_ = name_ + ": " + system_error(errno);
                return false;
            }
        }
        no_delay(fd);
        fd_ = fd;
        gone_ = false;
        ::close(listener_);  // one peer only
        listener_ = -1;
        return true;
    }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        if (fd_ < 0 && listener_ >= 0) return 0;  // no peer yet: nothing to read
        return FdLine::read(buffer, size, timeout_ms);
    }

    void close() override {
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        FdLine::close();
    }

  private:
    int listener_;
};

}  // namespace

std::unique_ptr<Transport> open_tcp(const std::string& host, const std::string& service,
                                    std::string& error) {
    const std::string name = "tcp:" + host + ":" + service;
    addrinfo* list = resolve(host, service, false, error);
    if (!list) {
        error = name + ": " + error.substr(error.find(": ") + 2);
        return nullptr;
    }
    int error_number = 0;
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next)
        fd = connect_within(a, connect_timeout_ms, error_number);
    ::freeaddrinfo(list);
    if (fd < 0) {
        error = name + ": " + system_error(error_number);
        return nullptr;
    }
    no_delay(fd);
    return std::make_unique<FdLine>(fd, true, name);
}

std::unique_ptr<Transport> open_listen(const std::string& host, const std::string& service,
                                       std::string& error) {
    const std::string name = "listen:" + host + ":" + service;
    addrinfo* list = resolve(host, service, true, error);
    if (!list) {
        error = name + ": " + error.substr(error.find(": ") + 2);
        return nullptr;
    }
    int listener = -1;
    int error_number = 0;
    for (addrinfo* a = list; a && listener < 0; a = a->ai_next) {
        listener = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (listener < 0) {
            error_number = errno;
            continue;
        }
        int on = 1;
        // Lets a new game reuse the port while the last connection lingers.
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listener, a->ai_addr, a->ai_addrlen) != 0 || ::listen(listener, 1) != 0) {
            error_number = errno;
            ::close(listener);
            listener = -1;
        }
    }
    ::freeaddrinfo(list);
    if (listener < 0) {
        error = name + ": " + system_error(error_number);
        return nullptr;
    }
    set_nonblocking(listener);
    return std::make_unique<ListenLine>(listener, name);
}

}  // namespace dazido
