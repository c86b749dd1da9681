// SPDX-License-Identifier: MIT
// The library's files on Windows.
#include "../files.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "system_error.h"

namespace dazido {

std::string temporary_beside(const std::string& path) {
    return path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

bool flush_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    // rename() on Windows refuses an existing target; this replaces it.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = windows_error(GetLastError());
    return false;
}

std::FILE* open_to_append(const std::string& path, std::string& error) {
    // A named pipe with no server fails at once here; nothing waits.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) error = std::strerror(errno);
    return file;
}

}  // namespace dazido
