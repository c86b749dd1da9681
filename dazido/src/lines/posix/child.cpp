// "exec:" lines: a child program whose standard input and output are our
// line. The child gets one end of a socket pair (a socket, so a child that
// has gone is an error return for us, never a SIGPIPE). The command goes
// through /bin/sh so the operator may write options and redirections.
//
// Ending the child: closing our end is its end of input (GNU Go then prints
// the result and exits); it gets a moment for that, then SIGTERM, then
// SIGKILL, and is always reaped.
//
// Its standard error is ours for exec: lines; a GTP engine's goes to
// nowhere, to a file, or through a pipe into the trace (ChildOptions).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "../lines.h"
#include "fd_line.h"
#include "wait.h"

namespace dazido {

namespace {

// Waits up to `ms` for `pid` to end; true once it has been reaped.
bool reap_within(pid_t pid, int ms, int& status) {
    for (int waited = 0;; waited += 10) {
        pid_t done = wait_for_child(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        if (waited >= ms) return false;
        pause_ms(10);
    }
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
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

class ChildLine : public FdLine {
  public:
    ChildLine(int fd, pid_t pid, std::string name, int grace_ms = 1000, int err_fd = -1,
              std::function<void(const std::string&)> capture = nullptr)
        : FdLine(fd, true, std::move(name)),
          pid_(pid),
          grace_ms_(grace_ms),
          err_fd_(err_fd),
          capture_(std::move(capture)) {}
    ~ChildLine() override { ChildLine::close(); }

    // With a captured standard error, waits on both outputs; the child's
    // error lines are handed over as they come, its output is the line's.
    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        if (err_fd_ < 0 || gone_ || fd_ < 0) return FdLine::read(buffer, size, timeout_ms);
        const std::int64_t deadline = monotonic_ms() + timeout_ms;
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            const int left = static_cast<int>(std::max<std::int64_t>(0, deadline - monotonic_ms()));
            int ready = poll_within(p, err_fd_ >= 0 ? 2 : 1, left);
            if (ready < 0) return FdLine::read(buffer, size, 0);  // it reports the failure
            if (ready == 0) return 0;
            if (p[0].revents) return FdLine::read(buffer, size, 0);
            drain_stderr();  // only the error output spoke: wait on for the rest of the time
        }
    }

    void close() override {
        if (err_fd_ >= 0) {
            drain_stderr();
            ::close(err_fd_);
            err_fd_ = -1;
            if (!err_line_.empty()) capture_(err_line_);
            err_line_.clear();
        }
        FdLine::close();
        if (pid_ <= 0) return;
        int status = 0;
        if (!reap_within(pid_, grace_ms_, status)) {
            ::kill(pid_, SIGTERM);
            if (!reap_within(pid_, 1000, status)) {
                ::kill(pid_, SIGKILL);
                wait_for_child(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }

  protected:
    std::string closed_reason() override {
        // Tell why the peer went: "exited with status 127" explains a typo.
        int status = 0;
        if (pid_ > 0 && reap_within(pid_, 200, status)) {
            pid_ = -1;
            return "the program on the line " + describe_status(status);
        }
        return "the program on the line closed its output";
    }

  private:
    // Reads what the child's standard error holds now, one call per line
    // (a line longer than 1000 bytes is cut into pieces).
    void drain_stderr() {
        char chunk[4096];
        for (;;) {
            ssize_t got = ::read(err_fd_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0) {  // the child closed it: stop watching
                    ::close(err_fd_);
                    err_fd_ = -1;
                }
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                char c = chunk[i];
                if (c == '\n' || err_line_.size() >= 1000) {
                    if (!err_line_.empty() && err_line_.back() == '\r') err_line_.pop_back();
                    capture_(err_line_);
                    err_line_.clear();
                    if (c == '\n') continue;
                }
                err_line_ += c;
            }
        }
    }

    pid_t pid_;
    int grace_ms_;
    int err_fd_;
    std::function<void(const std::string&)> capture_;
    std::string err_line_;
};

// The descriptor the child's standard error becomes, or -1 to share ours;
// `read_end` is set for a captured one. False with `error` on failure.
bool stderr_target(const ChildOptions& options, int& fd, int& read_end, std::string& error) {
    fd = read_end = -1;
    auto mode = options.stderr_to;
    if (mode == ChildOptions::Stderr::capture && !options.stderr_capture)
        mode = ChildOptions::Stderr::discard;
    switch (mode) {
        case ChildOptions::Stderr::inherit:
            return true;
        case ChildOptions::Stderr::discard:
            fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            return true;  // without /dev/null it is shared: nothing better is left
        case ChildOptions::Stderr::file:
            fd = ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        0644);
            if (fd < 0) error = options.stderr_path + ": " + system_error(errno);
            return fd >= 0;
        case ChildOptions::Stderr::capture: {
            int pipe_ends[2];
            if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
                error = system_error(errno);
                return false;
            }
            read_end = pipe_ends[0];
            fd = pipe_ends[1];
            ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
            return true;
        }
    }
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
    int err_fd = -1, err_read = -1;
    if (!stderr_target(options, err_fd, err_read, error)) {
        error = "exec: standard error: " + error;
        return nullptr;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = "exec: " + system_error(errno);
        for (int fd : {err_fd, err_read})
            if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    const std::string script = "exec " + command;
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    sigset_t none;
    sigemptyset(&none);
    // The child gets standard input, output and error only: not the
    // program's terminal or anything else it has open.
    long open_max = ::sysconf(_SC_OPEN_MAX);
    const int last_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

    pid_t pid = ::fork();
    if (pid < 0) {
        error = "exec: " + system_error(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        for (int fd : {err_fd, err_read})
            if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (pid == 0) {
        ::dup2(pair[1], 0);  // dup2 leaves close-on-exec off on the copies
        ::dup2(pair[1], 1);
        if (err_fd >= 0) ::dup2(err_fd, 2);
        for (int fd = 3; fd < last_fd; ++fd) ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pair[1]);
    if (err_fd >= 0) ::close(err_fd);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<ChildLine>(pair[0], pid, "exec:" + command, options.grace_ms, err_read,
                                       options.stderr_capture);
}

}  // namespace dazido
