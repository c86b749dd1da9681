// Shared libraries on POSIX: the bare name "dazido" becomes libdazido.so.1,
// the library's run-time name (its SONAME, the one file the runtime package
// ships; the bare libdazido.so link is only for linking, in the development
// package). It is found by the dynamic loader's usual search
// (LD_LIBRARY_PATH, the program's run path, the system directories), never
// in the current directory.
//
// An entry point counts only when the library itself defines it, as a
// Windows DLL's exports are its own: dlsym on a handle also searches the
// libraries it depends on, so a symbol found there is a missing entry point.
#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform/platform.h"

namespace platform {

LibraryHandle library_load(const char* bare_name) {
    // A name without a slash makes dlopen search; one with a slash would be
    // taken relative to the current directory, which we never want.
    std::string file_name = std::string("lib") + bare_name + ".so.1";
    if (file_name.find('/') != std::string::npos) return nullptr;
    return dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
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
