// Shared libraries on Windows: LoadLibraryA with a bare name, so the loader
// adds ".dll" and searches its usual places (the program's own folder first,
// then the system folders and PATH), but never the current directory.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

// Runs once at program start, before main: SetDllDirectoryA("") takes the
// current directory out of the DLL search order, so that a stray dazido.dll
// in whatever folder the operator stands in is never loaded. Its failure
// (only on systems older than the call itself) leaves the default order.
struct DllSearchOrder {
    DllSearchOrder() { SetDllDirectoryA(""); }
};
const DllSearchOrder dll_search_order;

}  // namespace

LibraryHandle library_load(const char* bare_name) {
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(bare_name));
}

LibraryFunction library_symbol(LibraryHandle library, const char* name) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<LibraryFunction>(symbol);
}

void library_unload(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace platform
