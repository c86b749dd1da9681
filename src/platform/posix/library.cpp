// SPDX-License-Identifier: MIT
// Shared libraries on POSIX: the bare name "dazido" becomes libdazido.so.1,
// the library's run-time name (its SONAME, the one file the runtime package
// ships), and libdazido.so where that is absent (a library of the user's own,
// built under the development name). It is found by the dynamic loader's
// usual search (LD_LIBRARY_PATH, the program's run path, the system
// directories), never in the current directory.
//
// An entry point counts only when the library itself defines it, as a
// Windows DLL's exports are its own: dlsym on a handle also searches the
// libraries it depends on, so a symbol found there is a missing entry point.
#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// True when the loader found `library` through a relative directory (an
// empty or relative entry of LD_LIBRARY_PATH, as a stray ":" leaves), that
// is in the current directory: its recorded path is then relative too.
bool found_relative_to_current_directory(void* library) {
    link_map* own = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return true;
    return own->l_name == nullptr || own->l_name[0] != '/';
}

}  // namespace

LibraryHandle library_load(const char* bare_name) {
    const std::string base = std::string("lib") + bare_name + ".so";
    // A name with a slash would be taken relative to the current directory.
    if (base.find('/') != std::string::npos) return nullptr;
    // Without a slash, dlopen searches.
    for (const std::string& file_name : {base + ".1", base}) {
        void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) continue;
        if (!found_relative_to_current_directory(library)) return library;
        // Never a library the current directory supplies. (The loader cannot
        // be asked where it would look without loading, so this one's
        // initialisers have run; none of its entry points is ever called.)
        dlclose(library);
        return nullptr;
    }
    return nullptr;
}

namespace {

// True when `symbol` lies in the object that `library` names, not in one of
// its dependencies.
bool defined_by(LibraryHandle library, void* symbol) {
    link_map* own = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
    Dl_info info{};
    link_map* holder = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0)
        return false;
    return holder == own;
}

}  // namespace

LibraryFunction library_symbol(LibraryHandle library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr || !defined_by(library, symbol)) return nullptr;
    // POSIX guarantees that a function's address survives this conversion.
    return reinterpret_cast<LibraryFunction>(symbol);
}

void library_unload(LibraryHandle library) { dlclose(library); }

}  // namespace platform
