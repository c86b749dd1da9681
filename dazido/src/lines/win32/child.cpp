// SPDX-License-Identifier: MIT
// "exec:" lines on Windows: the command is started directly with
// CreateProcess (no shell), its standard input and output on two anonymous
// pipes, its standard error shared with ours (or, for a GTP engine, a third
// pipe that a thread reads at all times, so the engine never waits on it, and
// hands on to NUL, a file or the trace, keeping the last words to quote when
// the engine exits). Anonymous pipes cannot wait with a time limit, so a
// reader thread blocks in ReadFile and hands the bytes over; read() waits for
// them on a condition variable.
//
// The child starts suspended and is put into a job object before it runs, so
// that everything it starts is in the job too. Ending the child: closing its
// input is its end of input; it gets a moment to exit, then the whole job is
// terminated. The job ends it as well if this process dies first.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../error_output.h"
#include "../lines.h"
#include "system_error.h"

namespace dazido {

namespace {

// What the reader thread and the line share. The thread holds it too, so it
// may outlive the line: the line never waits for the thread to end, which
// would deadlock if the library were unloaded with the line still open.
struct ReaderState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::uint8_t> bytes;
    bool ended = false;
    HANDLE from_child = nullptr;  // closed by the reader thread when it ends
    // The child's standard error, when it is read: its last words so far,
    // and whether it has ended.
    std::string last_words;
    bool error_ended = false;
    std::condition_variable error_done;
    // Held while a line of it is handed over; once close() has set
    // `capture_off`, no line is handed over any more (the trace the lines go
    // to may be gone), even from a process that outlived the job.
    std::mutex capture_mutex;
    bool capture_off = false;
};

void write_all(HANDLE to, const char* data, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(to, data, size, &put, nullptr) || put == 0) return;  // the copy is lost
        data += put;
        size -= put;
    }
}

// Reads the child's standard error until it ends: copies it to `copy_to`
// (if any), hands each line to `each_line` (if any, on this thread) and
// keeps the last words in the shared state.
void error_loop(std::shared_ptr<ReaderState> state, HANDLE from_child_stderr, HANDLE copy_to,
                std::function<void(const std::string&)> each_line) {
    ErrorOutput output(std::move(each_line));
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(from_child_stderr, buffer, sizeof buffer, &got, nullptr);
        if (!ok || got == 0) break;
        if (copy_to) write_all(copy_to, buffer, got);
        output.add(buffer, got);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->last_words = output.last_words();
    }
    CloseHandle(from_child_stderr);
    if (copy_to) CloseHandle(copy_to);
    output.end();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->last_words = output.last_words();
    state->error_ended = true;
    state->error_done.notify_all();
}

void read_loop(std::shared_ptr<ReaderState> state) {
    std::vector<std::uint8_t> buffer(256);
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(state->from_child, buffer.data(), static_cast<DWORD>(buffer.size()),
                           &got, nullptr);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!ok || got == 0) {
            CloseHandle(state->from_child);
            state->from_child = nullptr;
            state->ended = true;
            state->arrived.notify_all();
            return;
        }
        state->bytes.insert(state->bytes.end(), buffer.begin(), buffer.begin() + got);
        state->arrived.notify_all();
    }
}

class ChildLine : public Transport {
  public:
    ChildLine(HANDLE process, HANDLE job, HANDLE to_child, HANDLE from_child, std::string name,
              int grace_ms = 1000, HANDLE from_child_stderr = nullptr, HANDLE copy_to = nullptr,
              std::function<void(const std::string&)> capture = nullptr)
        : process_(process),
          job_(job),
          to_child_(to_child),
          state_(std::make_shared<ReaderState>()),
          name_(std::move(name)),
          grace_ms_(grace_ms) {
        state_->from_child = from_child;
        std::thread(read_loop, state_).detach();
        // Detached like the reader: the capture it calls is never called
        // after close() (below).
        if (from_child_stderr) {
            reads_errors_ = true;
            std::function<void(const std::string&)> each_line;
            if (capture) {
                each_line = [state = state_, capture](const std::string& line) {
                    std::lock_guard<std::mutex> hold(state->capture_mutex);
                    if (!state->capture_off) capture(line);
                };
            }
            std::thread(error_loop, state_, from_child_stderr, copy_to, std::move(each_line))
                .detach();
        } else {
            state_->error_ended = true;
        }
    }
    ~ChildLine() override { ChildLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this] { return !state_->bytes.empty() || state_->ended; });
        if (state_->bytes.empty()) {
            if (!state_->ended) return 0;
            // ended_reason() takes the shared lock itself (and waits for the
            // child): holding it here would lock the mutex twice.
            lock.unlock();
            if (error_.empty()) error_ = ended_reason();
            return -1;
        }
        std::size_t n = 0;
        while (n < size && !state_->bytes.empty()) {
            buffer[n++] = state_->bytes.front();
            state_->bytes.pop_front();
        }
        return static_cast<long>(n);
    }

    bool write(const std::uint8_t* data, std::size_t size) override {
        if (to_child_ == nullptr) return refuse("the line is closed");
        DWORD put = 0;
        if (!WriteFile(to_child_, data, static_cast<DWORD>(size), &put, nullptr) || put != size) {
            DWORD code = GetLastError();
            return refuse(code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA
                              ? ended_reason()
                              : name_ + ": " + windows_error(code));
        }
        return true;
    }

    void close() override {
        if (to_child_) CloseHandle(to_child_);  // the child's end of input
        to_child_ = nullptr;
        if (process_) {
            const bool ended =
                WaitForSingleObject(process_, static_cast<DWORD>(grace_ms_)) == WAIT_OBJECT_0;
            // Whatever it started ends with it: the job holds them all.
            if (job_) TerminateJobObject(job_, 1);
            if (!ended) {
                if (!job_) TerminateProcess(process_, 1);
                WaitForSingleObject(process_, 1000);
            }
            CloseHandle(process_);
            process_ = nullptr;
        }
        if (reads_errors_) {
            // The error output ends with the last process holding it; its
            // lines go on being handed over until then, never after.
            std::unique_lock<std::mutex> lock(state_->mutex);
            state_->error_done.wait_for(lock, std::chrono::milliseconds(200),
                                        [this] { return state_->error_ended; });
            lock.unlock();
            std::lock_guard<std::mutex> hold(state_->capture_mutex);
            state_->capture_off = true;
            reads_errors_ = false;
        }
        {
            // The child is gone, so the reader's ReadFile returns by itself;
            // cancel it in case a grandchild still holds the pipe's other end.
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->from_child) CancelIoEx(state_->from_child, nullptr);
        }
        if (job_) CloseHandle(job_);
        job_ = nullptr;
    }

  private:
    std::string ended_reason() {
        DWORD code = 0;
        if (!process_ || WaitForSingleObject(process_, 200) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return "the program on the line closed its output";
        const std::string reason =
            "the program on the line exited with status " + std::to_string(code);
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->error_done.wait_for(lock, std::chrono::milliseconds(200),
                                    [this] { return state_->error_ended; });
        return state_->last_words.empty() ? reason : reason + ": " + state_->last_words;
    }

    bool refuse(const std::string& reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }

    HANDLE process_;
    HANDLE job_;
    HANDLE to_child_;
    std::shared_ptr<ReaderState> state_;
    std::string name_;
    int grace_ms_;
    bool reads_errors_ = false;
};

// The handle the child's standard error becomes (inheritable), or null to
// share ours. Every destination but ours is reached through a pipe read at
// all times: `read_end` is set, and `copy_to` for a file. False with `error`.
bool stderr_target(const ChildOptions& options, HANDLE& target, HANDLE& read_end, HANDLE& copy_to,
                   std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    target = read_end = copy_to = nullptr;
    if (options.stderr_to == ChildOptions::Stderr::inherit) return true;
    if (options.stderr_to == ChildOptions::Stderr::file) {
        copy_to = CreateFileA(options.stderr_path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (copy_to == INVALID_HANDLE_VALUE) {
            copy_to = nullptr;
            error = options.stderr_path + ": " + windows_error(GetLastError());
            return false;
        }
    }
    if (!CreatePipe(&read_end, &target, &inherit, 0)) {
        error = windows_error(GetLastError());
        if (copy_to) CloseHandle(copy_to);
        copy_to = nullptr;
        return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error,
                                      const ChildOptions& options) {
    HANDLE child_err = nullptr, from_child_err = nullptr, err_copy = nullptr;
    if (!stderr_target(options, child_err, from_child_err, err_copy, error)) {
        error = "exec: standard error: " + error;
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        error = "exec: " + windows_error(GetLastError());
        for (HANDLE h :
             {child_in, to_child, from_child, child_out, child_err, from_child_err, err_copy})
            if (h) CloseHandle(h);
        return nullptr;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = child_err ? child_err : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::vector<char> line(command.begin(), command.end());  // CreateProcessA may write to it
    line.push_back('\0');
    // Suspended until it is in the job, so that nothing it starts escapes.
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                  nullptr, nullptr, &startup, &info);
    DWORD code = GetLastError();
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (child_err) CloseHandle(child_err);
    if (!started) {
        error = "exec: " + command + ": " + windows_error(code);
        CloseHandle(to_child);
        CloseHandle(from_child);
        if (from_child_err) CloseHandle(from_child_err);
        if (err_copy) CloseHandle(err_copy);
        return nullptr;
    }

    // Best effort: without a job the child still ends when its input closes.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits) ||
            !AssignProcessToJobObject(job, info.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    std::function<void(const std::string&)> each_line;
    if (options.stderr_to == ChildOptions::Stderr::capture) each_line = options.stderr_capture;
    return std::make_unique<ChildLine>(info.hProcess, job, to_child, from_child, "exec:" + command,
                                       options.grace_ms, from_child_err, err_copy,
                                       std::move(each_line));
}

}  // namespace dazido
