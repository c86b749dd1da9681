// SPDX-License-Identifier: MIT
// Shared libraries on Windows: the library is loaded by the full path of the
// program's own folder (<folder of gocomtest.exe>\dazido.dll), the one place
// the zip puts it. A bare name would let the loader search further, and some
// Windows-like systems (Wine among them) would take a dazido.dll from the
// current folder; a full path names one file.
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// Runs once at program start, before main: SetDllDirectoryA("") takes the
// current directory out of the search for what dazido.dll itself imports
// (and for anything else loaded by name). Its failure (only on systems older
// than the call itself) leaves the default order.
struct DllSearchOrder {
    DllSearchOrder() { SetDllDirectoryA(""); }
};
const DllSearchOrder dll_search_order;

// The folder of the running program, ending in a backslash; empty when it
// cannot be had. Wide characters, so that any folder name works.
std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        // A path that filled the buffer may have been cut short: a larger one.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return std::wstring();  // longer than Windows allows
        path.resize(path.size() * 2);
    }
    std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

}  // namespace

LibraryHandle library_load(const char* bare_name) {
    std::wstring folder = own_folder();
    if (folder.empty()) return nullptr;
    std::wstring path = folder;
    for (const char* c = bare_name; *c; ++c) path += static_cast<wchar_t>(*c);  // ASCII names
    path += L".dll";
    // The library's own imports (system DLLs) are searched from its folder.
    return reinterpret_cast<LibraryHandle>(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

LibraryFunction library_symbol(LibraryHandle library, const char* name) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<LibraryFunction>(symbol);
}

void library_unload(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace platform
