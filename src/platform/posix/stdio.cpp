// Standard input and output on POSIX. Standard input that is the console's
// own terminal is read through the console's line reader (echo, erase, kill,
// end-of-file key), because the terminal itself is kept in raw mode; any
// other standard input (a file, a pipe, another terminal) is read plainly.
#include <errno.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/console_input.h"

namespace platform {

std::size_t stdin_read(char* buffer, std::size_t size) {
    if (posix::console_is_stdin()) return posix::console_read_stdin(buffer, size);
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        return 0;  // end of file, or a failed read: both are the end of input
    }
}

void stdout_write(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // output failures are not reported
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace platform
