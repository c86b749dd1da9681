// SPDX-License-Identifier: MIT
// What the POSIX console offers beyond platform.h, to the rest of this folder
// (standard input) and to the key-code probe, tests and benchmarks.
#ifndef GOCOMTEST_PLATFORM_POSIX_CONSOLE_INPUT_H
#define GOCOMTEST_PLATFORM_POSIX_CONSOLE_INPUT_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

// True when the console is open and standard input is that same terminal:
// then standard input is read through the console's line reader.
bool console_is_stdin();

// One read of standard input at the console, with the current input mode:
// with line input, one edited line ending in "\n" (or what is left of one
// that did not fit `size`); without it, the next character. Returns 0 at the
// end of input (the terminal's end-of-file key at the start of a line, or the
// terminal went away).
std::size_t console_read_stdin(char* buffer, std::size_t size);

// Standard output is about to show `data`: when it is the console's
// terminal, the console keeps the text of the row it ends on (the prompt), to
// place the echo of a typed line and to show the prompt again after a stop.
void console_note_output(const char* data, std::size_t size);

// The wait after a lone ESC before it is the Escape key (milliseconds);
// default_escape_wait unless changed. Takes effect for the next ESC.
void console_set_escape_wait(std::int64_t milliseconds);

// True once the terminal answered the kitty keyboard protocol query and the
// layer switched the protocol on.
bool console_kitty_protocol_on();

// Queues events as if they had arrived (benchmarks and tests only).
void console_inject_events(const ConsoleEvent* events, std::size_t count);

}  // namespace platform::posix

#endif
