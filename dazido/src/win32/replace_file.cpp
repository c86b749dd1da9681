#include "../replace_file.h"

#include <windows.h>

#include "system_error.h"

namespace dazido {

std::string temporary_beside(const std::string& path) {
    return path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    // rename() on Windows refuses an existing target; this replaces it.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = windows_error(GetLastError());
    return false;
}

}  // namespace dazido
