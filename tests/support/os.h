// SPDX-License-Identifier: MIT
// Small POSIX helpers every test area uses: the monotonic clock in
// milliseconds, loopback ports the system picks, and a folder of the test's
// own in the shared temporary folder.
#ifndef GOCOMTEST_TESTS_OS_H
#define GOCOMTEST_TESTS_OS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace test_os {

// Milliseconds on CLOCK_MONOTONIC: one clock for the whole machine, so
// times taken in two processes can be subtracted.
inline long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A TCP socket listening on 127.0.0.1 at a port the system picked (set in
// `port`), closed on exec; -1 when none could be made.
inline int listen_on_loopback(int& port, int backlog = 1) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port on which nobody listens (0 when none could be found).
inline int unused_port() {
    int port = 0;
    int fd = listen_on_loopback(port);
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

// A fresh empty folder under $TMPDIR (or /tmp), made by mkdtemp, so its name
// is this caller's alone: test cases run side by side, and a fixed name in
// the shared folder would let one case rewrite another's files. Empty when
// none could be made.
inline std::string make_temp_dir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/gocomtest-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = ::mkdtemp(buffer.data());
    return made ? made : "";
}

}  // namespace test_os

#endif
