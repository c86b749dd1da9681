// SPDX-License-Identifier: MIT
// "exec:" and "gtp:" lines: a child program whose standard input and output
// are our line. The child gets one end of a socket pair (a socket, so a child
// that has gone is an error return for us, never a SIGPIPE). The command goes
// through /bin/sh, so any command the shell accepts works: a plain one is
// exec'd by the shell (shell_command.h), anything else runs as written.
//
// The child leads a process group of its own, so that everything it starts
// (a pipeline's other side, the engine behind a wrapper script) can be ended
// together, and a Ctrl+C typed at the terminal reaches the program, not the
// engine: the program decides what to do about it.
//
// Ending the child: closing our end is its end of input (GNU Go then prints
// the result and exits); it gets a moment for that, then its group is sent
// SIGTERM, then SIGKILL, and it is always reaped.
//
// A program that dies without closing the line (Ctrl+C, whose handler
// re-raises the signal, or a crash) ends nothing of that. On Linux the
// kernel then sends the direct child SIGTERM (PR_SET_PDEATHSIG): a plain
// command is exec'd by the shell, so that is the engine itself, even while
// it thinks and reads nothing. Behind a shell form only the shell gets it;
// the engine sees its input end when it next reads.
//
// Its standard error is ours for exec: lines. A GTP engine's goes into a pipe
// that a thread of the line reads at all times, whoever calls read(): a full
// pipe would stop the engine in its write while the person sits at the
// prompt. The thread hands it on (to nowhere, a file or the trace) and keeps
// its last words, which the line quotes when the engine exits.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../error_output.h"
#include "../lines.h"
#include "../shell_command.h"
#include "fd_line.h"
#include "wait.h"

namespace dazido {

namespace {

// Waits up to `ms` for `pid` to end, leaving it unreaped (its process group
// stays ours to signal while it is a zombie); true once it has ended, with
// how in `info`.
bool ended_within(pid_t pid, int ms, siginfo_t& info) {
    for (int waited = 0;; waited += 10) {
        info = siginfo_t{};
        int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (done == 0 && info.si_pid == pid) return true;
        if (done < 0 && errno == ECHILD) return true;  // reaped by someone else
        if (done < 0 && errno == EINTR) continue;
        if (waited >= ms) return false;
        pause_ms(10);
    }
}

std::string describe_end(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return "exited with status " + std::to_string(info.si_status);
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        return "was ended by signal " + std::to_string(info.si_status);
    return "ended";
}

// Ends what is left of process group `group` whose leader `leader` is ours:
// `grace_ms` for the leader to go by itself, then SIGTERM to the group, then
// SIGKILL to whatever is left of it a second later. The leader is reaped;
// the others, not our children, are reaped by whoever adopted them.
void end_group(pid_t leader, pid_t group, int grace_ms) {
    siginfo_t info{};
    const bool ended = ended_within(leader, grace_ms, info);
    // Sent while the leader is still unreaped, so the group id cannot have
    // been taken by another process. Once the leader has ended, this reaches
    // only what it left behind (an engine behind a shell that went).
    ::kill(-group, SIGTERM);
    ::kill(-group, SIGCONT);  // a stopped process takes its SIGTERM only once running
    if (!ended && !ended_within(leader, 1000, info)) ::kill(-group, SIGKILL);
    int status = 0;
    wait_for_child(leader, &status, 0);
    for (int waited = 0; ::kill(-group, 0) == 0; waited += 10) {
        if (waited >= 1000) {
            ::kill(-group, SIGKILL);
            break;
        }
        pause_ms(10);
    }
}

// The program the command starts with, when it can be told without a shell:
// "" when the first word is an assignment or shell syntax.
std::string first_program(const std::string& command) {
    auto start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    auto end = command.find_first_of(" \t", start);
    std::string word = command.substr(start, end == std::string::npos ? end : end - start);
    if (word.find_first_of("=$'\"\\|&;<>()`*?[]{}~") != std::string::npos) return "";
    return word;
}

// Whether `program` can be run, searching PATH as the shell would.
bool runnable(const std::string& program, std::string& error) {
    if (program.find('/') != std::string::npos) {
        if (::access(program.c_str(), X_OK) == 0) return true;
        error = program + ": " + system_error(errno);
        return false;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t begin = 0; begin <= dirs.size();) {
        auto colon = dirs.find(':', begin);
        std::string dir = dirs.substr(begin, colon == std::string::npos ? colon : colon - begin);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos) break;
        begin = colon + 1;
    }
    // Shell built-ins (exec, cd, ...) are not on PATH: leave them to the shell.
    if (program == "exec" || program == "cd" || program == "." || program == "eval") return true;
    error = program + ": command not found";
    return false;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // the copy is lost, never the engine's output
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

// The reading of a child's standard error on a thread of its own. The thread
// takes no signals (they stay the host's), and always ends: at the end of
// the output, or when stop() wakes it.
class ErrorDrain {
  public:
    // Reads `from` (non-blocking), copies every byte to `copy_to` (-1: no
    // copy), hands every line to `each_line` (on the drain's thread).
    ErrorDrain(int from, int copy_to, std::function<void(const std::string&)> each_line)
        : from_(from), copy_to_(copy_to), output_(std::move(each_line)) {}
    ~ErrorDrain() { stop(0); }

    bool start() {
        if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
        sigset_t all, old;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return thread_.joinable();
    }

    // The child's last words once its output has ended, waiting up to `ms`
    // for that end (it comes when the last process holding it has gone).
    std::string last_words(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; });
        return last_words_;
    }

    // Waits up to `ms` for the end of the output, then reads what is there
    // and ends the thread.
    void stop(int ms) {
        if (thread_.joinable()) {
            last_words(ms);
            write_all(wake_[1], "x", 1);
            thread_.join();
        }
        for (int* fd : {&from_, &copy_to_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

  private:
    void run() {
        for (;;) {
            pollfd p[2] = {{from_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll_within(p, 2, -1) < 0) break;
            const bool woken = p[1].revents != 0;
            if (!read_available() || woken) break;
        }
        output_.end();
        std::lock_guard<std::mutex> lock(mutex_);
        last_words_ = output_.last_words();
        ended_ = true;
        ended_cv_.notify_all();
    }

    // Reads all the output holds now; false at its end.
    bool read_available() {
        char chunk[4096];
        for (;;) {
            ssize_t got = ::read(from_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (got <= 0) return false;
            if (copy_to_ >= 0) write_all(copy_to_, chunk, static_cast<std::size_t>(got));
            output_.add(chunk, static_cast<std::size_t>(got));
            std::lock_guard<std::mutex> lock(mutex_);
            last_words_ = output_.last_words();
        }
    }

    int from_, copy_to_;
    int wake_[2] = {-1, -1};
    ErrorOutput output_;  // the drain's thread only
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = false;
    std::string last_words_;
    std::thread thread_;
};

class ChildLine : public FdLine {
  public:
    ChildLine(int fd, pid_t pid, std::string name, int grace_ms, std::unique_ptr<ErrorDrain> drain)
        : FdLine(fd, true, std::move(name)),
          pid_(pid),
          grace_ms_(grace_ms),
          drain_(std::move(drain)) {}
    ~ChildLine() override { ChildLine::close(); }

    void close() override {
        FdLine::close();
        if (pid_ > 0) end_group(pid_, pid_, grace_ms_);
        pid_ = -1;
        if (drain_) drain_->stop(200);
        drain_.reset();
    }

  protected:
    std::string closed_reason() override {
        // Tell why the peer went: "exited with status 127" explains a typo,
        // and the child's last words on its standard error say more.
        siginfo_t info{};
        if (pid_ <= 0 || !ended_within(pid_, 200, info))
            return "the program on the line closed its output";
        std::string reason = "the program on the line " + describe_end(info);
        const std::string words = drain_ ? drain_->last_words(200) : "";
        return words.empty() ? reason : reason + ": " + words;
    }

  private:
    pid_t pid_;  // also the id of its process group
    int grace_ms_;
    std::unique_ptr<ErrorDrain> drain_;
};

// The descriptor the child's standard error becomes, or -1 to share ours.
// Every destination but ours is reached through a pipe, read at all times:
// `read_end` is set, and `copy_to` for a file. False with `error` on failure.
bool stderr_target(const ChildOptions& options, int& fd, int& read_end, int& copy_to,
                   std::string& error) {
    fd = read_end = copy_to = -1;
    if (options.stderr_to == ChildOptions::Stderr::inherit) return true;
    if (options.stderr_to == ChildOptions::Stderr::file) {
        copy_to =
            ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (copy_to < 0) {
            error = options.stderr_path + ": " + system_error(errno);
            return false;
        }
    }
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        error = system_error(errno);
        if (copy_to >= 0) ::close(copy_to);
        copy_to = -1;
        return false;
    }
    read_end = pipe_ends[0];
    fd = pipe_ends[1];
    ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
    return true;
}

}  // namespace

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error,
                                      const ChildOptions& options) {
    std::string program = first_program(command);
    if (!program.empty() && !runnable(program, error)) {
        error = "exec: " + error;
        return nullptr;
    }
    int err_fd = -1, err_read = -1, err_copy = -1;
    if (!stderr_target(options, err_fd, err_read, err_copy, error)) {
        error = "exec: standard error: " + error;
        return nullptr;
    }
    std::unique_ptr<ErrorDrain> drain;
    if (err_read >= 0) {
        std::function<void(const std::string&)> each_line;
        if (options.stderr_to == ChildOptions::Stderr::capture) each_line = options.stderr_capture;
        drain = std::make_unique<ErrorDrain>(err_read, err_copy, std::move(each_line));
        if (!drain->start()) {
            error = "exec: standard error: " + system_error(errno);
            ::close(err_fd);
            return nullptr;  // the drain closes its ends
        }
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = "exec: " + system_error(errno);
        if (err_fd >= 0) ::close(err_fd);
        return nullptr;
    }
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls (the drain's thread is running by now).
    const std::string script = shell_script(command);
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    sigset_t none;
    sigemptyset(&none);
    // The child gets standard input, output and error only: not the
    // program's terminal or anything else it has open.
    long open_max = ::sysconf(_SC_OPEN_MAX);
    const int last_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = "exec: " + system_error(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        if (err_fd >= 0) ::close(err_fd);
        return nullptr;
    }
    if (pid == 0) {
#ifdef __linux__
        // Sent when the thread that forked us ends (the one the game is
        // driven from). A parent already gone would never send it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
#else
        (void)parent;
#endif
        ::setpgid(0, 0);
        ::dup2(pair[1], 0);  // dup2 leaves close-on-exec off on the copies
        ::dup2(pair[1], 1);
        if (err_fd >= 0) ::dup2(err_fd, 2);
        for (int fd = 3; fd < last_fd; ++fd) ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);  // an ignored SIGTERM would stay ignored after exec
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // Both sides set the group, so that it exists before either goes on
    // (after the child's exec this one fails with EACCES, harmlessly).
    ::setpgid(pid, pid);
    ::close(pair[1]);
    if (err_fd >= 0) ::close(err_fd);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<ChildLine>(pair[0], pid, "exec:" + command, options.grace_ms,
                                       std::move(drain));
}

}  // namespace dazido
