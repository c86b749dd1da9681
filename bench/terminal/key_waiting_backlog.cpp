// SPDX-License-Identifier: MIT
// key_waiting over a long backlog of events that are not keystrokes (window
// size changes): its time per call should grow linearly with the backlog and
// it should need no memory beyond its fixed chunk.
//
//   key_waiting_backlog
//
// Runs the real console layer on a pseudo-terminal of its own (it becomes the
// controlling terminal of a child process), queues the events directly, and
// prints, per backlog size: time per key_waiting call, time per event, the
// heap bytes allocated during the calls and the growth of the peak resident
// size while they ran.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "console/console.h"
#include "platform/posix/console_input.h"

namespace {

std::atomic<long long> heap_bytes{0};

double now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int measure() {
    open_console_keyboard();
    if (console_keyboard == platform::invalid_console) {
        std::fprintf(stderr, "no console\n");
        return 1;
    }
    std::printf("%10s %14s %14s %12s %14s\n", "backlog", "ns/call", "ns/event", "heap bytes",
                "peak RSS +KiB");
    const std::size_t sizes[] = {12500, 25000, 50000, 100000, 200000};
    std::size_t queued = 0;
    platform::ConsoleEvent window;
    window.type = platform::window_buffer_size_event;
    for (std::size_t size : sizes) {
        std::vector<platform::ConsoleEvent> more(size - queued, window);
        platform::posix::console_inject_events(more.data(), more.size());
        queued = size;
        more.clear();
        more.shrink_to_fit();

        const int calls = 20;
        long rss_before = peak_rss_kib();
        long long heap_before = heap_bytes.load();
        double start = now_ns();
        int found = 0;
        for (int i = 0; i < calls; ++i) found += key_waiting();
        double per_call = (now_ns() - start) / calls;
        long long heap = heap_bytes.load() - heap_before;
        long rss_growth = peak_rss_kib() - rss_before;
        if (found != 0) std::fprintf(stderr, "a keystroke was found in a backlog without one\n");
        std::printf("%10zu %14.0f %14.2f %12lld %14ld\n", size, per_call,
                    per_call / static_cast<double>(size), heap, rss_growth);
    }
    close_console_keyboard();
    return 0;
}

}  // namespace

// Counts every heap allocation of the process.
void* operator new(std::size_t size) {
    heap_bytes += static_cast<long long>(size);
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);  // the pty becomes the controlling terminal
        int result = measure();
        std::fflush(stdout);
        _exit(result);
    }
    close(slave);
    // Keep the terminal's output flowing while the child runs.
    int status = 0;
    char buffer[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        while (read(master, buffer, sizeof buffer) > 0) {
        }
        usleep(10000);
    }
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
