// SPDX-License-Identifier: MIT
// Loading and unloading the communication library.
#include "comlib/comlib.h"

CommLibrary comm;

namespace {

// Binds one entry point by its exact name; false when it is not exported.
template <typename Function>
bool bind_entry(const char* name, Function* entry) {
    platform::LibraryFunction found = platform::library_symbol(comm.module, name);
    if (found == nullptr) return false;
    *entry = reinterpret_cast<Function>(found);
    return true;
}

}  // namespace

CommLoadResult load_comm_library() {
    comm = CommLibrary{};
    comm.module = platform::library_load("dazido");
    if (comm.module == nullptr) return library_missing;

    // The order matters: the lookups stop at the first missing name.
    bool complete = bind_entry("initcom", &comm.initcom) &&
                    bind_entry("closecom", &comm.closecom) && bind_entry("sendxy", &comm.sendxy) &&
                    bind_entry("receivexy", &comm.receivexy) &&
                    bind_entry("newgame", &comm.newgame);
    if (!complete) {
        unload_comm_library();
        return entry_missing;
    }
    return loaded;
}

void unload_comm_library() {
    if (comm.module != nullptr) platform::library_unload(comm.module);
    comm = CommLibrary{};
}
