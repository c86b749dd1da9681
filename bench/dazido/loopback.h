// SPDX-License-Identifier: MIT
// Small helpers the dazido benchmarks share: a monotonic clock that means
// the same in every process, free loopback ports, percentiles.
#ifndef DAZIDO_BENCH_LOOPBACK_H
#define DAZIDO_BENCH_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dazido_bench {

// CLOCK_MONOTONIC is one clock for the whole machine, so times taken in two
// processes can be subtracted.
inline std::int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline int unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A second process of a benchmark, ended on every way out: by the destructor
// when the benchmark returns (a failure included), and by the kernel when the
// benchmark itself dies, so none is ever left running.
class Child {
  public:
    // Forks; the child runs `body` and exits with what it returns.
    template <class Body>
    explicit Child(Body body) {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);  // the parent died before prctl
            ::_exit(body());
        }
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until the child has exited by itself: its exit status, or -1.
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

inline double percentile_us(std::vector<std::int64_t> ns, double p) {
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    auto i = static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1));
    return static_cast<double>(ns[i]) / 1000.0;
}

}  // namespace dazido_bench

#endif
