// SPDX-License-Identifier: MIT
// The stand-in library's few platform calls (standin_dazido.cpp): the
// environment, appending a line to a file, a short sleep, whether a file
// exists, the export decoration, and the hooks run when the library is
// loaded and unloaded. Plain Win32 calls on Windows: the load hook runs
// inside DllMain.
#ifndef GOCOMTEST_TESTS_STANDIN_OS_H
#define GOCOMTEST_TESTS_STANDIN_OS_H

#include <string>

#ifdef _WIN32
#include <windows.h>

// Plain names come from a .def file (tests/wine/CMakeLists.txt).
#define STANDIN_EXPORT
#define STANDIN_CALL __stdcall

namespace standin_os {

inline std::string env(const char* name, const char* fallback) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return fallback;
    return std::string(value, length);
}

inline void append_line(const std::string& path, const std::string& line) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

inline void sleep_us(long us) { Sleep(static_cast<DWORD>((us + 999) / 1000)); }

inline bool file_exists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace standin_os

// Calls on_load() and on_unload() as the library is mapped and unmapped.
#define STANDIN_LOAD_HOOKS(on_load, on_unload)                        \
    extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { \
        if (reason == DLL_PROCESS_ATTACH) on_load();                  \
        if (reason == DLL_PROCESS_DETACH) on_unload();                \
        return TRUE;                                                  \
    }

#else
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define STANDIN_EXPORT __attribute__((visibility("default")))
#define STANDIN_CALL

namespace standin_os {

inline std::string env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

inline void append_line(const std::string& path, const std::string& line) {
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

inline void sleep_us(long us) { usleep(static_cast<useconds_t>(us)); }

inline bool file_exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

}  // namespace standin_os

#define STANDIN_LOAD_HOOKS(on_load, on_unload)                           \
    namespace {                                                          \
    __attribute__((constructor)) void standin_loaded() { on_load(); }    \
    __attribute__((destructor)) void standin_unloaded() { on_unload(); } \
    }

#endif

#endif
