// SPDX-License-Identifier: MIT
// The follow loop. The record's writer may replace the file by a rename, so
// the folder is watched, not the file: IN_MOVED_TO (a new file renamed over
// it), IN_CLOSE_WRITE (rewritten in place), IN_DELETE and IN_MOVED_FROM of
// its name read it again (picture.h decides what to show, and waits a moment
// before showing a failure). Signals come through a signalfd and the game's
// end through a pidfd, so every wait is one poll() that EINTR merely restarts.
#include "follow.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "picture.h"
#include "safe_text.h"
#include "terminal.h"

namespace goboard {

namespace {

// Closes a descriptor at the end of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Blocks the signals the loop reads from its signalfd, and unblocks them
// again at the end of scope.
struct BlockedSignals {
    sigset_t set;
    sigset_t old;
    BlockedSignals() {
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~BlockedSignals() {
        // Drop what is still pending, so it does not act once unblocked.
        sigset_t pending;
        sigpending(&pending);
        struct timespec none {};
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH}) {
            if (sigismember(&pending, sig)) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, sig);
                sigtimedwait(&one, nullptr, &none);
            }
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
};

void split_path(const std::string& path, std::string& folder, std::string& name) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A descriptor that becomes readable when process `pid` ends; -1 when it
// cannot be watched. `gone` is set when it has ended already.
int watch_process(int pid, bool& gone) {
    gone = false;
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ESRCH) gone = true;
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

// The terminal's height, 0 when unknown.
int terminal_lines(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

}  // namespace

int follow(const std::string& path, const FollowOptions& options) {
    std::string folder, name;
    split_path(path, folder, name);
    if (name.empty()) {
        write_all(2, "goboard: " + terminal_safe(path) + ": names a folder, not a record\n");
        return 2;
    }

    BlockedSignals blocked;
    Descriptor signals{signalfd(-1, &blocked.set, SFD_CLOEXEC | SFD_NONBLOCK)};
    Descriptor watch{inotify_init1(IN_CLOEXEC | IN_NONBLOCK)};
    if (signals.fd < 0 || watch.fd < 0) {
        write_all(2, std::string("goboard: cannot watch files: ") + std::strerror(errno) + "\n");
        return 1;
    }
    // The watch goes on before the first reading, so no change falls between.
    if (inotify_add_watch(watch.fd, folder.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        write_all(2, "goboard: " + terminal_safe(folder) +
                         ": cannot watch this folder: " + std::strerror(errno) + "\n");
        return 1;
    }

    bool game_gone = false;
    Descriptor game{options.pid > 0 ? watch_process(options.pid, game_gone) : -1};

    const bool tty = isatty(1);
    Picture picture(path, terminal_style(1), options.fresh);
    if (game_gone) picture.game_ended();
    FollowScreen screen(0, 1);
    if (tty) screen.enter();
    // At a terminal the picture fits its height (read anew each time: the
    // window may have changed). Not a terminal: each picture follows the
    // last, a blank line between. A picture equal to the one on screen is
    // not drawn again, unless the screen was given away (Ctrl+Z) or resized.
    std::string shown;
    bool screen_changed = false;
    auto show = [&]() {
        std::string text = picture.text(tty ? terminal_lines(1) : 0);
        if (text == shown && !screen_changed) return true;
        shown = text;
        screen_changed = false;
        return tty ? screen.draw(text) : write_all(1, text + "\n");
    };

    picture.start(now_ms());
    if (!show()) return 1;

    bool keys = isatty(0);
    std::string farewell;
    int status = 0;
    for (bool running = true; running;) {
        // A descriptor of -1 is left out: the game not watched, or the keys
        // at their end.
        pollfd fds[4] = {{watch.fd, POLLIN, 0},
                         {signals.fd, POLLIN, 0},
                         {game.fd, POLLIN, 0},
                         {keys ? 0 : -1, POLLIN, 0}};
        int timeout = -1;
        if (picture.deadline_ms() >= 0)
            timeout = static_cast<int>(std::max<std::int64_t>(0, picture.deadline_ms() - now_ms()));
        int n = poll(fds, 4, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;  // SIGCONT after a stop, or a signal not ours
            farewell = std::string("goboard: poll: ") + std::strerror(errno) + "\n";
            status = 1;
            break;
        }
        bool redraw = false;
        if (n == 0 || (picture.deadline_ms() >= 0 && now_ms() >= picture.deadline_ms())) {
            picture.tick(now_ms());
            redraw = true;
        }
        if (game.fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            picture.game_ended();
            close(game.fd);
            game.fd = -1;
            redraw = true;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (read(signals.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                int sig = static_cast<int>(info.ssi_signo);
                if (sig == SIGTSTP) {
                    // Ctrl+Z: give the terminal back, stop, take it again.
                    if (tty) screen.leave();
                    kill(getpid(), SIGSTOP);
                    if (tty) screen.enter();
                    redraw = screen_changed = true;
                } else if (sig == SIGWINCH) {
                    redraw = screen_changed = true;
                } else {
                    running = false;  // SIGINT, SIGTERM, SIGHUP, SIGQUIT
                }
            }
        }
        if (keys && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            char key[64];
            ssize_t got = read(0, key, sizeof key);
            if (got > 0 && std::memchr(key, 'q', static_cast<std::size_t>(got))) running = false;
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) keys = false;
        }
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char events[8192];
            bool changed = false;
            for (;;) {
                ssize_t got = read(watch.fd, events, sizeof events);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;  // EAGAIN: every event is read
                for (char* p = events; p < events + got;) {
                    auto* e = reinterpret_cast<inotify_event*>(p);
                    p += sizeof(inotify_event) + e->len;
                    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                        farewell = "goboard: " + terminal_safe(folder) + ": the folder went away\n";
                        status = 1;
                        running = false;
                    }
                    if (e->mask & IN_Q_OVERFLOW) changed = true;
                    if (e->len == 0 || name != e->name) continue;
                    changed = true;  // written, replaced, moved aside or deleted
                }
            }
            if (changed) {
                picture.changed(now_ms());
                redraw = true;
            }
        }
        if (running && redraw && !show()) {
            status = 1;  // the terminal is gone
            break;
        }
    }
    screen.leave();
    if (!farewell.empty()) write_all(2, farewell);
    return status;
}

}  // namespace goboard
