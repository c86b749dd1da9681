// Small helpers the dazido benchmarks share: a monotonic clock that means
// the same in every process, free loopback ports, percentiles.
#ifndef DAZIDO_BENCH_LOOPBACK_H
#define DAZIDO_BENCH_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

inline double percentile_us(std::vector<std::int64_t> ns, double p) {
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    auto i = static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1));
    return static_cast<double>(ns[i]) / 1000.0;
}

}  // namespace dazido_bench

#endif
