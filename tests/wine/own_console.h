// SPDX-License-Identifier: MIT
// A test program that needs a console of its own: under Wine with no
// terminal (as in CI) a process has none, and FreeConsole + AllocConsole
// gives one that WriteConsoleInputA cannot write to. So the program starts a
// copy of itself with CREATE_NO_WINDOW, which gets a new console without a
// window, and passes the copy's exit code on:
//
//   int main(...) {
//       if (!in_own_console()) return run_in_own_console();
//       ...
//   }
#ifndef GOCOMTEST_TESTS_WINE_OWN_CONSOLE_H
#define GOCOMTEST_TESTS_WINE_OWN_CONSOLE_H

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

constexpr const char* own_console_flag = "GOCOMTEST_OWN_CONSOLE";

// True in the copy started by run_in_own_console.
inline bool in_own_console() { return std::getenv(own_console_flag) != nullptr; }

// Starts this program again, same command line, in a new console without a
// window; returns its exit code (2 when it could not be started).
inline int run_in_own_console() {
    char self[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, self, sizeof self)) return 2;
    SetEnvironmentVariableA(own_console_flag, "1");

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The copy writes where this process writes.
    HANDLE handles[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE)};
    for (HANDLE& handle : handles) {
        HANDLE copy = nullptr;
        if (handle && handle != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                            DUPLICATE_SAME_ACCESS))
            handle = copy;
    }
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    std::string command = GetCommandLineA();
    PROCESS_INFORMATION process;
    std::fflush(stdout);
    if (!CreateProcessA(self, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        std::printf("cannot start a copy in a console of its own, error %lu\n",
                    static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

#endif
