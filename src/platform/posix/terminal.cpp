// SPDX-License-Identifier: MIT
// Terminal ownership; see terminal.h.
//
// Everything the signal handlers touch is a plain global written before the
// handlers are installed (or with signals blocked), or a lock-free atomic, and
// they call only async-signal-safe functions (write, tcsetattr, sigaction,
// raise...). The console's reader thread runs with signals blocked (see
// terminal_block_signals), so the handlers run on the main thread and the
// terminal's mode is changed there alone. Every tcsetattr is retried when a
// signal interrupts it, and raw mode counts as in effect only once it was
// set.
#include "platform/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform::posix {

namespace {

int tty_fd = -1;
termios saved_settings;
termios raw_settings;
// Shared by the threads and the signal handlers; lock-free atomics are safe
// in a handler.
std::atomic<int> raw_in_effect{0};
std::atomic<int> kitty_flags_pushed{0};
static_assert(std::atomic<int>::is_always_lock_free, "handlers need lock-free flags");
int wake_pipe[2] = {-1, -1};

constexpr const char kitty_push[] = "\x1b[>1u";
constexpr const char kitty_pop[] = "\x1b[<u";

// Signals whose default action ends the process: the terminal is restored,
// then the signal does what it would have done without us (the default
// action, or the handler that was installed before ours).
constexpr int terminating_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGSEGV,  SIGPIPE,
    SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSYS, SIGPROF, SIGVTALRM};
constexpr int handled_count = sizeof terminating_signals / sizeof terminating_signals[0];
struct sigaction previous_terminating[handled_count];
bool installed_terminating[handled_count];
struct sigaction previous_tstp, previous_cont, previous_winch;
bool job_control_installed = false;

// tcsetattr, resumed when a signal interrupts it (a drain can wait).
bool set_settings(int when, const termios& settings) {
    for (;;) {
        if (tcsetattr(tty_fd, when, &settings) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing more can be done about the screen
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: the saved settings back, the modes undone.
void restore_now(int when) {
    if (tty_fd < 0 || !raw_in_effect) return;
    if (kitty_flags_pushed) write_all(tty_fd, kitty_pop, sizeof kitty_pop - 1);
    // A terminal that has gone cannot be set; it needs no restoring either.
    set_settings(when, saved_settings);
    raw_in_effect = 0;
}

bool in_foreground() { return tcgetpgrp(tty_fd) == getpgrp(); }

// Async-signal-safe: raw again (after a stop), only when we own the
// foreground; a background job would be stopped by the attempt.
void apply_raw_now() {
    if (tty_fd < 0 || raw_in_effect || !in_foreground()) return;
    if (!set_settings(TCSANOW, raw_settings)) return;
    if (kitty_flags_pushed) write_all(tty_fd, kitty_push, sizeof kitty_push - 1);
    raw_in_effect = 1;
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int signal_index(int sig) {
    for (int i = 0; i < handled_count; ++i) {
        if (terminating_signals[i] == sig) return i;
    }
    return -1;
}

bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
}

// The terminal first; then whatever the signal would have done without us:
// the default action, or the handler that was there before (a sanitizer's).
void on_terminating_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    restore_now(TCSANOW);
    int i = signal_index(sig);
    if (i >= 0) sigaction(sig, &previous_terminating[i], nullptr);
    // A fault raised by the processor itself happens again as soon as the
    // handler returns, this time with the previous disposition and its real
    // address; a signal that was sent is sent again.
    if (!(is_fault(sig) && info != nullptr && info->si_code > 0)) {
        unblock(sig);
        raise(sig);
    }
    errno = saved_errno;
}

void on_stop_signal(int) {
    int saved_errno = errno;
    restore_now(TCSANOW);
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    unblock(SIGTSTP);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    apply_raw_now();
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    apply_raw_now();
    char c = 'c';
    if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &c, 1);  // the reader shows the line again
    errno = saved_errno;
}

void on_window_change(int) {
    int saved_errno = errno;
    char w = 'w';
    if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &w, 1);  // a full pipe already wakes
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, previous);
}

void install_handlers() {
    for (int i = 0; i < handled_count; ++i) {
        int sig = terminating_signals[i];
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        // A signal the parent ignores (nohup) stays ignored; a handler that
        // was there (a sanitizer's) runs after ours.
        installed_terminating[i] =
            (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN;
        if (!installed_terminating[i]) continue;
        struct sigaction sa {};
        sa.sa_sigaction = on_terminating_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(sig, &sa, &previous_terminating[i]);
    }
    struct sigaction current {};
    sigaction(SIGTSTP, nullptr, &current);
    job_control_installed = current.sa_handler == SIG_DFL;
    if (job_control_installed) {
        install(SIGTSTP, on_stop_signal, &previous_tstp);
        install(SIGCONT, on_continue, &previous_cont);
    }
    install(SIGWINCH, on_window_change, &previous_winch);
}

void remove_handlers() {
    for (int i = 0; i < handled_count; ++i) {
        if (installed_terminating[i])
            sigaction(terminating_signals[i], &previous_terminating[i], nullptr);
        installed_terminating[i] = false;
    }
    if (job_control_installed) {
        sigaction(SIGTSTP, &previous_tstp, nullptr);
        sigaction(SIGCONT, &previous_cont, nullptr);
        job_control_installed = false;
    }
    sigaction(SIGWINCH, &previous_winch, nullptr);
}

void restore_at_exit() { restore_now(TCSADRAIN); }

// The descriptor moved to a number above standard input, output and error,
// should one of them be free: a descriptor of ours must never stand in for a
// standard stream the process was started without.
int above_standard_streams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return fd;
    close(fd);
    return moved;
}

}  // namespace

int terminal_take() {
    if (tty_fd >= 0) return tty_fd;
    // O_NOCTTY: never acquire a terminal we did not already have.
    int fd;
    do {
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;  // no controlling terminal: no keyboard
    fd = above_standard_streams(fd);
    if (tcgetattr(fd, &saved_settings) != 0) {
        close(fd);
        return -1;
    }
    // Non-blocking on our own open file description only: standard input,
    // even when it is the same terminal, keeps its blocking reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    wake_pipe[0] = above_standard_streams(wake_pipe[0]);
    wake_pipe[1] = above_standard_streams(wake_pipe[1]);

    raw_settings = saved_settings;
    raw_settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw_settings.c_lflag |= ISIG;
    raw_settings.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw_settings.c_cc[VMIN] = 1;
    raw_settings.c_cc[VTIME] = 0;

    tty_fd = fd;
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(restore_at_exit);
        exit_hook = true;
    }
    install_handlers();
    if (!set_settings(TCSANOW, raw_settings)) {
        // Raw input is what the console needs; without it there is none.
        remove_handlers();
        close(tty_fd);
        tty_fd = -1;
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return -1;
    }
    raw_in_effect = 1;
    return tty_fd;
}

void terminal_set_signal_keys(bool on) {
    if (tty_fd < 0) return;
    termios wanted = raw_settings;
    if (on)
        wanted.c_lflag |= ISIG;
    else
        wanted.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    if ((wanted.c_lflag & ISIG) == (raw_settings.c_lflag & ISIG)) return;
    // Signal handlers read raw_settings; block them while it changes.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    raw_settings = wanted;
    if (raw_in_effect) set_settings(TCSANOW, raw_settings);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void terminal_reclaim() {
    if (tty_fd < 0 || raw_in_effect) return;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    apply_raw_now();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void terminal_push_kitty_flags() {
    if (tty_fd < 0 || kitty_flags_pushed) return;
    write_all(tty_fd, kitty_push, sizeof kitty_push - 1);
    kitty_flags_pushed = 1;
}

void terminal_release() {
    if (tty_fd < 0) return;
    restore_now(TCSADRAIN);
    remove_handlers();
    kitty_flags_pushed = 0;
    close(tty_fd);
    tty_fd = -1;
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

const termios& terminal_saved_settings() { return saved_settings; }

void terminal_block_signals(sigset_t* previous) {
    sigset_t blocked;
    sigfillset(&blocked);
    // A fault the thread itself causes cannot wait; it is taken where it
    // happens (and the terminal restored there, as the process ends).
    const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
    for (int sig : faults) sigdelset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, previous);
}

int terminal_wake_fd() { return wake_pipe[0]; }

void terminal_wake() {
    char s = 's';
    if (wake_pipe[1] < 0) return;
    while (write(wake_pipe[1], &s, 1) < 0 && errno == EINTR) {
    }
}

int terminal_take_wakeups() {
    int found = 0;
    char buf[64];
    for (;;) {
        ssize_t n = read(wake_pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (std::memchr(buf, 'w', static_cast<std::size_t>(n)) != nullptr) found |= wake_resized;
        if (std::memchr(buf, 'c', static_cast<std::size_t>(n)) != nullptr) found |= wake_continued;
    }
    return found;
}

}  // namespace platform::posix
