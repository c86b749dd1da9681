/*
 * Builds the temporary name from the path, the process id and ".tmp", e.g. "game.sgf" with pid
 * 1234 gives "game.sgf.1234.tmp", and renames it over the target.
 */
#include "../replace_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dazido {

std::string temporary_beside(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".tmp";
}

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;  // atomic on one file system
    error = std::strerror(errno);
    return false;
}

}  // namespace dazido
