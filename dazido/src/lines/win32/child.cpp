// "exec:" lines on Windows: the command is started directly with
// CreateProcess (no shell), its standard input and output on two anonymous
// pipes, its standard error shared with ours (or, for a GTP engine, sent to
// NUL, to a file, or through a third pipe into the trace). Anonymous pipes cannot wait
// with a time limit, so a reader thread blocks in ReadFile and hands the
// bytes over; read() waits for them on a condition variable.
//
// Ending the child: closing its input is its end of input; it gets a moment
// to exit, then it is terminated. A job object ends it as well if this
// process dies first.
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
    HANDLE from_child = nullptr;          // closed by the reader thread when it ends
    std::deque<std::string> error_lines;  // the child's standard error, when captured
};

// Reads the child's standard error line by line into the shared state; the
// lines are handed over by read(), on the caller's thread.
void error_loop(std::shared_ptr<ReaderState> state, HANDLE from_child_stderr) {
    std::string line;
    char buffer[512];
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(from_child_stderr, buffer, sizeof buffer, &got, nullptr);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!ok || got == 0) {
            CloseHandle(from_child_stderr);
            if (!line.empty()) state->error_lines.push_back(line);
            state->arrived.notify_all();
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] == '\n' || line.size() >= 1000) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                state->error_lines.push_back(line);
                line.clear();
                if (buffer[i] == '\n') continue;
            }
            line += buffer[i];
        }
        state->arrived.notify_all();
    }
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
              int grace_ms = 1000, HANDLE from_child_stderr = nullptr,
              std::function<void(const std::string&)> capture = nullptr)
        : process_(process),
          job_(job),
          to_child_(to_child),
          state_(std::make_shared<ReaderState>()),
          name_(std::move(name)),
          grace_ms_(grace_ms),
          capture_(std::move(capture)) {
        state_->from_child = from_child;
        std::thread(read_loop, state_).detach();
        if (from_child_stderr) std::thread(error_loop, state_, from_child_stderr).detach();
    }
    ~ChildLine() override { ChildLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
            return !state_->bytes.empty() || state_->ended || !state_->error_lines.empty();
        });
        if (!state_->error_lines.empty()) {
            std::deque<std::string> lines;
            lines.swap(state_->error_lines);
            lock.unlock();
            for (const auto& line : lines) capture_(line);
            lock.lock();
        }
        if (state_->bytes.empty()) {
            if (!state_->ended) return 0;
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
            if (WaitForSingleObject(process_, static_cast<DWORD>(grace_ms_)) != WAIT_OBJECT_0) {
                TerminateProcess(process_, 1);
                WaitForSingleObject(process_, 1000);
            }
            CloseHandle(process_);
            process_ = nullptr;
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
        if (process_ && WaitForSingleObject(process_, 200) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(process_, &code))
            return "the program on the line exited with status " + std::to_string(code);
        return "the program on the line closed its output";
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
    std::function<void(const std::string&)> capture_;
};

// The handle the child's standard error becomes (inheritable), and for a
// captured one the end we read; false with `error`.
bool stderr_target(const ChildOptions& options, HANDLE& target, HANDLE& read_end,
                   std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    target = read_end = nullptr;
    auto mode = options.stderr_to;
    if (mode == ChildOptions::Stderr::capture && !options.stderr_capture)
        mode = ChildOptions::Stderr::discard;
    switch (mode) {
        case ChildOptions::Stderr::inherit:
            return true;
        case ChildOptions::Stderr::discard:
            target = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
            if (target == INVALID_HANDLE_VALUE) target = nullptr;  // then it is shared
            return true;
        case ChildOptions::Stderr::file:
            target = CreateFileA(options.stderr_path.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (target == INVALID_HANDLE_VALUE) {
                target = nullptr;
                error = options.stderr_path + ": " + windows_error(GetLastError());
                return false;
            }
            return true;
        case ChildOptions::Stderr::capture:
            if (!CreatePipe(&read_end, &target, &inherit, 0)) {
                error = windows_error(GetLastError());
                return false;
            }
            SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
            return true;
    }
    return true;
}

}  // namespace

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error,
                                      const ChildOptions& options) {
    HANDLE child_err = nullptr, from_child_err = nullptr;
    if (!stderr_target(options, child_err, from_child_err, error)) {
        error = "exec: standard error: " + error;
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        error = "exec: " + windows_error(GetLastError());
        for (HANDLE h : {child_in, to_child, from_child, child_out, child_err, from_child_err})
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
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info);
    DWORD code = GetLastError();
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (child_err) CloseHandle(child_err);
    if (!started) {
        error = "exec: " + command + ": " + windows_error(code);
        CloseHandle(to_child);
        CloseHandle(from_child);
        if (from_child_err) CloseHandle(from_child_err);
        return nullptr;
    }
    CloseHandle(info.hThread);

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
    return std::make_unique<ChildLine>(info.hProcess, job, to_child, from_child, "exec:" + command,
                                       options.grace_ms, from_child_err, options.stderr_capture);
}

}  // namespace dazido
