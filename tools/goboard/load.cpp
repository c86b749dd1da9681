// SPDX-License-Identifier: MIT
#include "load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "charset.h"

namespace goboard {

// A problem with a node number of 0 or more is about a property or a move, and is placed by node
// and byte: node 3 at byte 120 gives "FILE: node 3 (byte 120): ...". A negative node marks a
// syntax problem, placed by byte alone.
std::string problem_line(const std::string& name, const Problem& problem) {
    std::string line = name + ": ";
    if (problem.place.node >= 0) {
        line += "node " + std::to_string(problem.place.node) + " (byte " +
                std::to_string(problem.place.byte) + "): ";
    } else {
        line += "byte " + std::to_string(problem.place.byte) + ": ";
    }
    return line + problem.what;
}

namespace {

// The whole file; false with errno's text in `error`.
bool read_all(const std::string& path, std::string& text, std::string& error, bool* missing) {
    int fd;
    // open is tried again when a signal interrupts it, so a signal is never reported as an
    // unreadable file.
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only a failed open can report the file as missing, and only for ENOENT. Any other
        // failure, here or later, leaves it as load_position set it: false.
        if (missing) *missing = errno == ENOENT;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    // The whole file in one allocation when its size is known.
    struct stat st {};
    // The size is only a hint: a size of 0 or above the limit reserves nothing, and the loop below
    // still reads until end of file.
    if (fstat(fd, &st) == 0 && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= max_record_bytes)
        text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;  // a signal: read on
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The limit is checked after each append, so at most one buffer's worth is read past it.
        // max_record_bytes >> 20 turns 16u << 20 into 16.
        if (text.size() > max_record_bytes) {
            error = path + ": larger than " + std::to_string(max_record_bytes >> 20) +
                    " MB; not a game record";
            close(fd);
            return false;
        }
    }
    close(fd);  // read-only: nothing to lose when close fails
    return true;
}

}  // namespace

bool load_position(const std::string& path, Position& position, std::string& error, bool* missing) {
    // Cleared first, so a failure in conversion or parsing never reports the file as missing.
    if (missing) *missing = false;
    std::string text;
    if (!read_all(path, text, error, missing)) return false;
    std::string why;
    // Conversion comes before parsing, so the reader sees only UTF-8.
    if (!record_to_utf8(text, why)) {
        error = path + ": " + why;
        return false;
    }
    Problem problem;
    if (!read_position(text, position, problem)) {
        error = problem_line(path, problem);
        return false;
    }
    return true;
}

}  // namespace goboard
