// SPDX-License-Identifier: MIT
// TCP lines on Windows: "tcp:" connects at once (with a time limit);
// "listen:" binds at once and accepts its one peer in newgame. Nagle's delay
// is off: the protocol sends 4-byte packets and waits for each answer.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "../lines.h"
#include "system_error.h"
#include "winsock.h"

namespace dazido {

namespace {

// Each address from getaddrinfo gets this long on its own, so a host with two unreachable
// addresses can take up to 20 s in all.
constexpr int connect_timeout_ms = 10000;

// Splits milliseconds into the two fields select() wants: 2500 ms becomes 2 s and 500000 µs.
timeval as_timeval(int ms) {
    timeval t;
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return t;
}

void no_delay(SOCKET s) {
    BOOL on = TRUE;
    // Only latency depends on it.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// FIONBIO with 1 makes the socket non-blocking and with 0 blocking again; only the timed connect
// runs non-blocking, and every socket a line gets is set blocking first.
void set_blocking(SOCKET s, bool blocking) {
    u_long mode = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &mode);
}

// Returns the list the caller must release with freeaddrinfo, or null with the reason in `error`.
// AF_UNSPEC lets IPv4 and IPv6 addresses through, and `passive` marks them as meant for bind().
addrinfo* resolve(const std::string& host, const std::string& service, bool passive,
                  std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    // getaddrinfo returns its error code itself rather than through WSAGetLastError, so `rc` is
    // what gets turned into text.
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        error = windows_error(static_cast<unsigned long>(rc));
        return nullptr;
    }
    return list;
}

// Starts a non-blocking connect so that select() can bound the wait. A connected socket comes back
// blocking; on any failure the socket is closed and `error` says why.
SOCKET connect_within(const addrinfo* a, int timeout_ms, std::string& error) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = socket_error();
        return INVALID_SOCKET;
    }
    set_blocking(s, false);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
        set_blocking(s, true);
        return s;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);  // Windows reports a refused connection here
        timeval t = as_timeval(timeout_ms);
        // Winsock ignores select's first argument. A result of 0 means the time ran out and is
        // reported as WSAETIMEDOUT; any other outcome without the socket writable takes its reason
        // from the socket's pending SO_ERROR.
        int ready = select(0, nullptr, &writable, &failed, &t);
        if (ready > 0 && FD_ISSET(s, &writable)) {
            set_blocking(s, true);
            return s;
        }
        int so_error = 0;
        int length = sizeof so_error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &length);
        error = ready == 0 ? windows_error(WSAETIMEDOUT)
                           : windows_error(static_cast<unsigned long>(so_error));
    } else {
        error = socket_error();
    }
    closesocket(s);
    return INVALID_SOCKET;
}

// Holds either the listener (before a peer) or the accepted socket (after), never both; close()
// leaves neither.
class ListenLine : public SocketLine {
  public:
    ListenLine(SOCKET listener, std::string name)
        : SocketLine(INVALID_SOCKET, std::move(name)), listener_(listener) {}
    ~ListenLine() override { ListenLine::close(); }

    bool await_peer(int timeout_ms) override {
        if (socket_ != INVALID_SOCKET) return true;
        if (listener_ == INVALID_SOCKET) {
            error_ = name_ + ": not listening";
            return false;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener_, &readable);
        timeval t = as_timeval(timeout_ms);
        int ready = select(0, &readable, nullptr, nullptr, &t);
        // Set on every call that reaches select(), so a later failure clears it. After a time-out
        // the listener stays open and await_peer may be called again.
        peer_wait_timed_out_ = ready == 0;
        if (ready <= 0) {
            // The message rounds down to whole seconds: 1500 ms reads "within 1 s", and anything
            // under 1000 ms reads "0 s".
            error_ = ready == 0 ? "no peer connected to " + name_ + " within " +
                                      std::to_string(timeout_ms / 1000) + " s"
                                : name_ + ": " + socket_error();
            return false;
        }
        SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            error_ = name_ + ": " + socket_error();
            return false;
        }
        // Made blocking and given no delay, the same as a socket from open_tcp.
        set_blocking(s, true);
        no_delay(s);
        socket_ = s;
        closesocket(listener_);  // one peer only
        listener_ = INVALID_SOCKET;
        return true;
    }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        // While still listening, a read reports no bytes rather than a closed line; once the
        // listener is gone with no peer, SocketLine::read reports the line closed.
        if (socket_ == INVALID_SOCKET && listener_ != INVALID_SOCKET) return 0;
        return SocketLine::read(buffer, size, timeout_ms);
    }

    void close() override {
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        listener_ = INVALID_SOCKET;
        SocketLine::close();
    }

  private:
    SOCKET listener_;
};

}  // namespace

// WSAStartup runs once per process, when the static is first initialized; its result is kept, so a
// failure is reported again on every later call without a retry.
bool winsock_ready(std::string& error) {
    static int result = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (result != 0) error = "Winsock: " + windows_error(static_cast<unsigned long>(result));
    return result == 0;
}

std::string socket_error() { return windows_error(static_cast<unsigned long>(WSAGetLastError())); }

// Only the first reason is kept: once `gone_` is set, later reasons are dropped and the call still
// returns -1.
long SocketLine::gone(const std::string& reason) {
    if (!gone_) error_ = reason;
    gone_ = true;
    return -1;
}

// select() bounds the wait; recv then takes what is there, up to `size`. A recv of 0, a reset and
// an abort all count as the peer closing, while WSAEWOULDBLOCK and WSAEINTR count as no bytes yet.
long SocketLine::read(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
    if (gone_ || socket_ == INVALID_SOCKET) return gone("the line is closed");
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval t = as_timeval(timeout_ms);
    int ready = select(0, &readable, nullptr, nullptr, &t);
    if (ready < 0) return gone(name_ + ": " + socket_error());
    if (ready == 0) return 0;
    int got = recv(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (got > 0) return got;
    if (got == 0) return gone("the peer closed the line");
    int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAEINTR) return 0;
    if (code == WSAECONNRESET || code == WSAECONNABORTED) return gone("the peer closed the line");
    return gone(name_ + ": " + windows_error(static_cast<unsigned long>(code)));
}

// send may take only part of the bytes, so it repeats from where it stopped; any error ends the
// line, and every later read or write then fails at once.
bool SocketLine::write(const std::uint8_t* data, std::size_t size) {
    if (gone_ || socket_ == INVALID_SOCKET) {
        gone("the line is closed");
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        int put = send(socket_, reinterpret_cast<const char*>(data + done),
                       static_cast<int>(size - done), 0);
        if (put == SOCKET_ERROR) {
            int code = WSAGetLastError();
            gone(code == WSAECONNRESET || code == WSAECONNABORTED
                     ? std::string("the peer closed the line")
                     : name_ + ": " + windows_error(static_cast<unsigned long>(code)));
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Keeps an earlier failure's reason and supplies one only when none was set; a second call finds
// the socket already invalid and changes nothing.
void SocketLine::close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    gone_ = true;
    if (error_.empty()) error_ = "the line is closed";
}

// Tries each resolved address in turn until one connects; when all fail, `reason` holds the last
// address's failure.
std::unique_ptr<Transport> open_tcp(const std::string& host, const std::string& service,
                                    std::string& error) {
    const std::string name = "tcp:" + host + ":" + service;
    if (!winsock_ready(error)) return nullptr;
    std::string reason;
    addrinfo* list = resolve(host, service, false, reason);
    if (!list) {
        error = name + ": " + reason;
        return nullptr;
    }
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = list; a && s == INVALID_SOCKET; a = a->ai_next)
        s = connect_within(a, connect_timeout_ms, reason);
    freeaddrinfo(list);
    if (s == INVALID_SOCKET) {
        error = name + ": " + reason;
        return nullptr;
    }
    no_delay(s);
    return std::make_unique<SocketLine>(s, name);
}

// Binds the first address that accepts both bind() and listen() with a backlog of one, since the
// line takes a single peer; the wait for that peer happens in await_peer, not here.
std::unique_ptr<Transport> open_listen(const std::string& host, const std::string& service,
                                       std::string& error) {
    const std::string name = "listen:" + host + ":" + service;
    if (!winsock_ready(error)) return nullptr;
    std::string reason;
    addrinfo* list = resolve(host, service, true, reason);
    if (!list) {
        error = name + ": " + reason;
        return nullptr;
    }
    SOCKET listener = INVALID_SOCKET;
    for (addrinfo* a = list; a && listener == INVALID_SOCKET; a = a->ai_next) {
        listener = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (listener == INVALID_SOCKET) {
            reason = socket_error();
            continue;
        }
        if (bind(listener, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 ||
            listen(listener, 1) != 0) {
            reason = socket_error();
            closesocket(listener);
            listener = INVALID_SOCKET;
        }
    }
    freeaddrinfo(list);
    if (listener == INVALID_SOCKET) {
        error = name + ": " + reason;
        return nullptr;
    }
    return std::make_unique<ListenLine>(listener, name);
}

}  // namespace dazido
