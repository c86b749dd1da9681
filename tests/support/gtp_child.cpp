// SPDX-License-Identifier: MIT
#include "gtp_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds on CLOCK_MONOTONIC, so deadlines built from it are not moved by changes to the wall
// clock.
long long monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

GtpChild::GtpChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& stderr_path) {
    // Index 0 of each pair is the read end and index 1 the write end; the child reads to_child and
    // writes from_child.
    int to_child[2], from_child[2];
    // O_CLOEXEC keeps these descriptors out of the program the child runs; the dup2 copies onto 0,
    // 1 and 2 do not carry the flag, so those stay open across execv.
    if (::pipe2(to_child, O_CLOEXEC) != 0) return;
    if (::pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return;
    }
    // The child sets up its descriptors and environment and then runs the program; exit status 127
    // means execv failed.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        // The file is opened for appending, so several children can share one stderr file without
        // overwriting each other.
        const int err = ::open(stderr_path.empty() ? "/dev/null" : stderr_path.c_str(),
                               O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) ::dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);
        // Each setting is split at its first '=' into a name and a value, and setenv replaces any
        // inherited value of that name.
        for (const std::string& setting : env) {
            const std::size_t equals = setting.find('=');
            ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> args;
        // The pointers point into `argv`'s strings; the copy made by fork keeps them alive until
        // execv.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The parent keeps only the write end of the child's input and the read end of its output, so
    // the child sees end of input once in_ is closed.
    in_ = to_child[1];
    out_ = from_child[0];
    // If fork failed, both descriptors are closed and left at -1, and started() is false.
    if (pid_ < 0) {
        ::close(in_);
        ::close(out_);
        in_ = out_ = -1;
    }
}

// Closing the input first lets an engine that ends on end of input exit by itself; a child still
// running after 2 s is killed and then reaped.
GtpChild::~GtpChild() {
    close_input();
    if (pid_ > 0 && !reaped_ && !wait_exit(2000)) {
        ::kill(pid_, SIGKILL);
        wait_exit(2000);
    }
    // out_ is closed only after the wait, because wait_exit keeps draining it.
    if (out_ >= 0) ::close(out_);
}

// Writes in a loop because one write may take only part of the bytes; an interrupted call is
// retried, and any other failure returns false (with in_ at -1 the write fails at once).
bool GtpChild::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns true after a timeout or an interrupt so that callers keep waiting; returns false once
// the output has ended or cannot be polled.
bool GtpChild::read_some(int timeout_ms) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready <= 0) return ready == 0 || errno == EINTR;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        ::close(out_);
        out_ = -1;
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// The deadline covers every read together, so several short reads cannot stretch the wait past
// `timeout_ms`.
GtpResponse GtpChild::read_response(int timeout_ms) {
    GtpResponse response;
    const long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        // Blank lines before a response are skipped; it ends at "\n\n".
        while (consumed_ < output_.size() && output_[consumed_] == '\n') ++consumed_;
        const std::size_t end = output_.find("\n\n", consumed_);
        if (end != std::string::npos) {
            std::string block = output_.substr(consumed_, end - consumed_);
            consumed_ = end + 2;
            response.answered = true;
            // For example, "=12 ok" gives success, id "12" and text "ok"; "? bad" gives no id,
            // because no digits follow, and the text "bad".
            response.success = !block.empty() && block[0] == '=';
            std::size_t i = 1;
            while (i < block.size() && block[i] >= '0' && block[i] <= '9') ++i;
            response.id = block.substr(1, i - 1);
            if (i < block.size() && block[i] == ' ') ++i;
            response.text = block.substr(i);
            return response;
        }
        const long long left = deadline - monotonic_ms();
        // A timeout or the end of output returns a response with `answered` still false; the
        // partial bytes stay in output_ for a later call.
        if (left <= 0 || !read_some(static_cast<int>(left))) return response;
    }
}

GtpResponse GtpChild::ask(const std::string& command, int timeout_ms) {
    if (!write(command + "\n")) return GtpResponse{};
    return read_response(timeout_ms);
}

void GtpChild::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void GtpChild::close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

bool GtpChild::wait_exit(int timeout_ms) {
    if (pid_ <= 0 || reaped_) return reaped_;
    const long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        // WNOHANG makes each check return at once; the loop ends when the child is reaped or the
        // deadline passes.
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return true;
        }
        if (monotonic_ms() >= deadline) return false;
        // The 10 ms poll also spaces the checks out, and draining the pipe stops a child from
        // blocking on a full pipe while it exits.
        read_some(10);  // keep its output flowing while it ends
    }
}
