// SPDX-License-Identifier: MIT
// Standard input and output on Windows, through the C run-time in its text
// mode: a line end is written as CR LF, CR LF read counts as one line end
// ("\n"), and Ctrl+Z at the start of a console line is the end of input.
#include <io.h>

#include <climits>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

std::size_t stdin_read(char* buffer, std::size_t size) {
    // _read takes an unsigned int count; at the console one read returns at
    // most one line, whatever the count.
    unsigned int count = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    int got = _read(0, buffer, count);
    if (got <= 0) return 0;  // end of file, Ctrl+Z, or a failed read: all end the input
    return static_cast<std::size_t>(got);
}

void stdout_write(const char* data, std::size_t size) {
    // The stream does the LF -> CR LF translation; failures are not reported.
    std::fwrite(data, 1, size, stdout);
    std::fflush(stdout);
}

}  // namespace platform
