// The follow loop. The record's writer may replace the file by a rename, so
// the folder is watched, not the file: IN_MOVED_TO (a new file renamed over
// it) and IN_CLOSE_WRITE (rewritten in place) redraw it once; IN_DELETE and
// IN_MOVED_FROM of its name end the loop, unless a new file took the name in
// the same batch of events. Signals come through a signalfd, so every wait is
// one poll() that EINTR merely restarts.
#include "follow.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "load.h"
#include "terminal.h"
#include "text_board.h"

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

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What to show: the board, or while there is none a line saying why.
class Picture {
  public:
    Picture(const std::string& path, const TextStyle& style) : path_(path), style_(style) {}

    // Reads the file again.
    void reload() {
        Position position;
        std::string error;
        bool missing = false;
        if (load_position(path_, position, error, &missing)) {
            board_ = draw_text(position, path_, style_);
            note_.clear();
        } else if (missing && board_.empty()) {
            note_ = "waiting for " + path_;
        } else {
            // A record that reads wrong keeps the last good board on screen,
            // with the fault below it: never half a board.
            note_ = error;
        }
    }

    std::string text() const {
        std::string out = board_;
        if (!note_.empty()) out += note_ + "\n";
        return out;
    }

  private:
    std::string path_;
    TextStyle style_;
    std::string board_;
    std::string note_;
};

}  // namespace

int follow(const std::string& path) {
    std::string folder, name;
    split_path(path, folder, name);
    if (name.empty()) {
        write_all(2, "goboard: " + path + ": names a folder, not a record\n");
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
        write_all(
            2, "goboard: " + folder + ": cannot watch this folder: " + std::strerror(errno) + "\n");
        return 1;
    }

    const bool tty = isatty(1);
    Picture picture(path, terminal_style(1));
    FollowScreen screen(0, 1);
    if (tty) screen.enter();
    // Not a terminal: each picture follows the last, a blank line between.
    auto show = [&]() {
        return tty ? screen.draw(picture.text()) : write_all(1, picture.text() + "\n");
    };

    picture.reload();
    if (!show()) return 1;

    bool keys = isatty(0);
    std::string farewell;
    int status = 0;
    for (bool running = true; running;) {
        pollfd fds[3] = {{watch.fd, POLLIN, 0}, {signals.fd, POLLIN, 0}, {0, POLLIN, 0}};
        int n = poll(fds, keys ? 3 : 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;  // SIGCONT after a stop, or a signal not ours
            farewell = std::string("goboard: poll: ") + std::strerror(errno) + "\n";
            status = 1;
            break;
        }
        bool redraw = false;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (read(signals.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                int sig = static_cast<int>(info.ssi_signo);
                if (sig == SIGTSTP) {
                    // Ctrl+Z: give the terminal back, stop, take it again.
                    if (tty) screen.leave();
                    kill(getpid(), SIGSTOP);
                    if (tty) screen.enter();
                    redraw = true;
                } else if (sig == SIGWINCH) {
                    redraw = true;
                } else {
                    running = false;  // SIGINT, SIGTERM, SIGHUP, SIGQUIT
                }
            }
        }
        if (keys && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char key[64];
            ssize_t got = read(0, key, sizeof key);
            if (got > 0 && std::memchr(key, 'q', static_cast<std::size_t>(got))) running = false;
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) keys = false;
        }
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char events[8192];
            bool changed = false, gone = false;
            for (;;) {
                ssize_t got = read(watch.fd, events, sizeof events);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;  // EAGAIN: every event is read
                for (char* p = events; p < events + got;) {
                    auto* e = reinterpret_cast<inotify_event*>(p);
                    p += sizeof(inotify_event) + e->len;
                    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                        farewell = "goboard: " + folder + ": the folder went away\n";
                        running = false;
                    }
                    if (e->mask & IN_Q_OVERFLOW) changed = true;
                    if (e->len == 0 || name != e->name) continue;
                    if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                        changed = true;
                        gone = false;
                    }
                    if (e->mask & (IN_DELETE | IN_MOVED_FROM)) gone = true;
                }
            }
            if (gone && !exists(path)) {
                farewell = "goboard: " + path + ": the record went away\n";
                running = false;
            } else if (changed) {
                picture.reload();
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
