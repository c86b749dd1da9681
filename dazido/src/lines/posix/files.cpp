// SPDX-License-Identifier: MIT
// The library's files on POSIX systems.
#include "../files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dazido {

std::string temporary_beside(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".tmp";
}

bool flush_to_disk(std::FILE* file) {
    int result;
    do {
        result = ::fsync(::fileno(file));
    } while (result != 0 && errno == EINTR);
    // A file system that cannot sync (EINVAL) keeps what it has.
    return result == 0 || errno == EINVAL;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;  // atomic on one file system
    error = std::strerror(errno);
    return false;
}

std::FILE* open_to_append(const std::string& path, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO to write waits for its reader.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == ENXIO ? "a FIFO that nobody reads (start its reader first)"
                               : std::strerror(errno);
        return nullptr;
    }
    // Writes wait as usual once it is open (a reader that is slow is waited for).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace dazido
