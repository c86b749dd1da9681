// "exec:" lines: a child program whose standard input and output are our
// line. The child gets one end of a socket pair (a socket, so a child that
// has gone is an error return for us, never a SIGPIPE). The command goes
// through /bin/sh so the operator may write options and redirections.
//
// Ending the child: closing our end is its end of input (GNU Go then prints
// the result and exits); it gets a moment for that, then SIGTERM, then
// SIGKILL, and is always reaped.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    ChildLine(int fd, pid_t pid, std::string name) : FdLine(fd, true, std::move(name)), pid_(pid) {}
    ~ChildLine() override { ChildLine::close(); }

    void close() override {
        FdLine::close();
        if (pid_ <= 0) return;
        int status = 0;
        if (!reap_within(pid_, 1000, status)) {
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
    pid_t pid_;
};

}  // namespace

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error) {
    std::string program = first_program(command);
    if (!program.empty() && !runnable(program, error)) {
        error = "exec: " + error;
        return nullptr;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = "exec: " + system_error(errno);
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
        return nullptr;
    }
    if (pid == 0) {
        ::dup2(pair[1], 0);  // dup2 leaves close-on-exec off on the copies
        ::dup2(pair[1], 1);
        for (int fd = 3; fd < last_fd; ++fd) ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pair[1]);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<ChildLine>(pair[0], pid, "exec:" + command);
}

}  // namespace dazido
