// SPDX-License-Identifier: MIT
// Pseudo-terminal sessions for end-to-end tests: see pty_session.h.
#include "pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os.h"

using test_os::now_ms;

// Starts argv[0] in a new pseudo-terminal of the requested size; the parent keeps the master side
// and the slave's name, and the child never returns from this block.
PtySession::PtySession(const PtyOptions& options) {
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    int master = -1;
    char name[256] = {0};
    pid_t pid = forkpty(&master, name, nullptr, &size);
    // When forkpty fails, pid_ and master_ stay -1, so started() is false and the destructor does
    // nothing.
    if (pid < 0) return;
    if (pid == 0) {
        // The child: a new session whose controlling terminal is the pty.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // Redirected input and output replace the pty only for those streams; exit status 126
        // marks a setup failure, kept apart from 127 for a failed exec.
        if (!options.stdin_path.empty()) {
            int fd = open(options.stdin_path.c_str(), O_RDONLY);
            if (fd < 0) _exit(126);
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
        if (!options.stdout_path.empty()) {
            int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(126);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        // This runs after the redirections, so listing 0 or 1 closes even a redirected stream.
        for (int fd : options.closed) close(fd);
        // Nobody answers terminal queries here: a dumb terminal gets none, so
        // the screen holds only what the program writes. A test that plays
        // the terminal's part passes TERM itself.
        setenv("TERM", "dumb", 1);
        // These run after TERM is set, so a "TERM=..." entry in env overrides dumb; each string is
        // duplicated because putenv keeps the pointer it is given.
        for (const std::string& setting : options.env) putenv(strdup(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& arg : options.argv) argv.push_back(strdup(arg.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = pid;
    master_ = master;
    slave_name_ = name;
    // Non-blocking, so read_some can drain the master until EAGAIN instead of stalling on the last
    // read.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// An unreaped child is killed and reaped here, so none outlives its session.
PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (master_ >= 0) close(master_);
}

// Partial writes resume where they stopped; when the pty's input is full, pump(1) drains output so
// the child can read on. It gives up without a word after 5 s or on any other write error.
void PtySession::type(const std::string& keys) {
    std::size_t done = 0;
    long long deadline = now_ms() + 5000;
    while (done < keys.size() && now_ms() < deadline) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pump(1);
        }
    }
}

// True means "maybe more later": a timeout or a poll error is not the end, and only the end of
// output gives false.
bool PtySession::read_some(int timeout_ms) {
    if (eof_) return false;
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0) return true;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        // EIO: every slave side is closed, the child has gone.
        eof_ = true;
        return false;
    }
}

// Occurrences are counted over all output since the start, so count 2 waits for the second one
// overall. Reads come in slices of at most 50 ms: with 120 ms left, 50, 50, then 20.
bool PtySession::wait_for(const std::string& text, int timeout_ms, int count) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        if (count_occurrences(output_, text) >= count) return true;
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        // After the end of output nothing more can arrive, so one final count decides.
        if (!read_some(static_cast<int>(left < 50 ? left : 50)) && eof_) {
            return count_occurrences(output_, text) >= count;
        }
    }
}

void PtySession::pump(int ms) {
    long long deadline = now_ms() + ms;
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0 || !read_some(static_cast<int>(left))) return;
    }
}

// Reading between non-blocking waitpid calls keeps a child that is blocked on a full pty able to
// finish.
bool PtySession::wait_exit(int timeout_ms) {
    if (reaped_) return true;
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        read_some(10);
        pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // Collect what the child wrote just before it ended.
            while (read_some(20) && !eof_) {
            }
            return true;
        }
        if (now_ms() >= deadline) return false;
    }
}

// Matches do not overlap: "aa" occurs once in "aaa"; an empty needle gives 0.
int count_occurrences(const std::string& haystack, const std::string& needle) {
    if (needle.empty()) return 0;
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string make_temp_dir(const std::string& tag) { return test_os::make_temp_dir(tag); }

// The fields after the last ')' in /proc/<pid>/stat are state, parent and group. A process that
// ends during the scan yields an empty read and is skipped.
int alive_in_group(long group) {
    int alive = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        const auto close_paren = stat.rfind(')');  // the name may hold anything
        if (close_paren == std::string::npos) continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close_paren + 1, " %c %ld %ld", &state, &parent, &pgrp) ==
                3 &&
            pgrp == group && state != 'Z')
            ++alive;
    }
    ::closedir(proc);
    return alive;
}

// Checks every 10 ms; waited adds up the sleeps, not the real time spent scanning. A result of -1
// (no /proc) returns at once.
int left_in_group(long group, int ms) {
    int alive = alive_in_group(group);
    for (int waited = 0; alive > 0 && waited < ms; waited += 10) {
        ::usleep(10000);
        alive = alive_in_group(group);
    }
    return alive;
}
