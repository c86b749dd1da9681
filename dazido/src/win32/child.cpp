// "exec:" lines on Windows: the command is started directly with
// CreateProcess (no shell), its standard input and output on two anonymous
// pipes, its standard error shared with ours. Anonymous pipes cannot wait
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
#include <memory>
#include <mutex>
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
    HANDLE from_child = nullptr;  // closed by the reader thread when it ends
};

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
    ChildLine(HANDLE process, HANDLE job, HANDLE to_child, HANDLE from_child, std::string name)
        : process_(process),
          job_(job),
          to_child_(to_child),
          state_(std::make_shared<ReaderState>()),
          name_(std::move(name)) {
        state_->from_child = from_child;
        std::thread(read_loop, state_).detach();
    }
    ~ChildLine() override { ChildLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this] { return !state_->bytes.empty() || state_->ended; });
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
            if (WaitForSingleObject(process_, 1000) != WAIT_OBJECT_0) {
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
};

}  // namespace

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        error = "exec: " + windows_error(GetLastError());
        for (HANDLE h : {child_in, to_child, from_child, child_out})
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
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::vector<char> line(command.begin(), command.end());  // CreateProcessA may write to it
    line.push_back('\0');
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info);
    DWORD code = GetLastError();
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started) {
        error = "exec: " + command + ": " + windows_error(code);
        CloseHandle(to_child);
        CloseHandle(from_child);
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
    return std::make_unique<ChildLine>(info.hProcess, job, to_child, from_child, "exec:" + command);
}

}  // namespace dazido
