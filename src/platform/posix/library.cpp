// Shared libraries on POSIX: the bare name "dazido" becomes libdazido.so,
// found by the dynamic loader's usual search (LD_LIBRARY_PATH, the
// program's run path, the system directories), never the current directory.
#include <dlfcn.h>

#include <string>

#include "platform/platform.h"

namespace platform {

LibraryHandle library_load(const char* bare_name) {
    // A name without a slash makes dlopen search; one with a slash would be
    // taken relative to the current directory, which we never want.
    std::string file_name = std::string("lib") + bare_name + ".so";
    if (file_name.find('/') != std::string::npos) return nullptr;
    return dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryFunction library_symbol(LibraryHandle library, const char* name) {
    void* symbol = dlsym(library, name);
    // POSIX guarantees that a function's address survives this conversion.
    return reinterpret_cast<LibraryFunction>(symbol);
}

void library_unload(LibraryHandle library) { dlclose(library); }

}  // namespace platform
