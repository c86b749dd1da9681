// SPDX-License-Identifier: MIT
// The platform layer: everything the program needs of the operating system,
// in the program's own types. No operating-system header is included here.
//
// Implementations, one chosen at build time:
//   posix/   a Linux/POSIX terminal emulating the console input model
//   win32/   the real console and loader API
//   memory/  a scripted, in-memory console for the logic tests
#ifndef GOCOMTEST_PLATFORM_H
#define GOCOMTEST_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace platform {

// --- Console keyboard -------------------------------------------------------

// Event types, as the console reports them.
constexpr std::uint16_t key_event = 0x0001;
constexpr std::uint16_t mouse_event = 0x0002;
constexpr std::uint16_t window_buffer_size_event = 0x0004;
constexpr std::uint16_t focus_event = 0x0010;

// Control-key flags of a key event.
constexpr std::uint32_t right_alt_pressed = 0x0001;
constexpr std::uint32_t left_alt_pressed = 0x0002;
constexpr std::uint32_t right_ctrl_pressed = 0x0004;
constexpr std::uint32_t left_ctrl_pressed = 0x0008;
constexpr std::uint32_t shift_pressed = 0x0010;
constexpr std::uint32_t numlock_on = 0x0020;
constexpr std::uint32_t scrolllock_on = 0x0040;
constexpr std::uint32_t capslock_on = 0x0080;
constexpr std::uint32_t enhanced_key = 0x0100;

// Input mode flags (0 is raw: no line input, no echo, no processed input).
constexpr std::uint32_t enable_processed_input = 0x0001;
constexpr std::uint32_t enable_line_input = 0x0002;
constexpr std::uint32_t enable_echo_input = 0x0004;

// One console input event. Only key events fill the key fields; the other
// kinds carry their type alone, which is all the keyboard poll looks at.
struct ConsoleEvent {
    std::uint16_t type = 0;
    bool key_down = false;
    std::uint16_t repeat_count = 0;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    std::uint8_t character = 0;  // byte in the console's input code page; 0 = none
    std::uint32_t control_keys = 0;
};

using ConsoleHandle = std::intptr_t;
constexpr ConsoleHandle invalid_console = -1;

// Opens the console keyboard device; invalid_console when there is none.
ConsoleHandle console_open();
// Closes a handle that console_open returned; invalid_console is ignored.
void console_close(ConsoleHandle console);
// Number of events pending in the console's input. False on failure.
bool console_count_events(ConsoleHandle console, std::uint32_t* count);
// Copies up to `max` pending events, starting with the `first`-th pending one
// (0 is the oldest), without removing any; `*copied` tells how many. False on
// failure. Lets a caller walk a long backlog in bounded chunks.
bool console_peek_events(ConsoleHandle console, std::uint32_t first, ConsoleEvent* out,
                         std::uint32_t max, std::uint32_t* copied);
// Removes and returns the oldest event, waiting while none is pending.
// `*read` is the number delivered (1, or 0 when nothing came). False on failure.
bool console_read_event(ConsoleHandle console, ConsoleEvent* out, std::uint32_t* read);
bool console_get_mode(ConsoleHandle console, std::uint32_t* mode);
bool console_set_mode(ConsoleHandle console, std::uint32_t mode);

// --- Standard streams -------------------------------------------------------

// One read from standard input into `buffer`: at the console, one line as the
// operator entered it, with its line end. Returns the number of bytes; 0 is the
// end of input (end of file, a closed pipe, a failed read, the console's
// end-of-input key).
std::size_t stdin_read(char* buffer, std::size_t size);
// Writes all of `data` to standard output. A failure is not reported.
void stdout_write(const char* data, std::size_t size);

// --- Shared libraries -------------------------------------------------------

using LibraryHandle = void*;
using LibraryFunction = void (*)();

// Loads a shared library by its bare name (no directory, no extension), as
// the file this platform's library of that name is run from (on POSIX the
// run-time name with the library's ABI number, libNAME.so.1; on Windows
// NAME.dll), found by the platform's usual search; nullptr on failure.
LibraryHandle library_load(const char* bare_name);
// The exported function of that exact name, or nullptr.
LibraryFunction library_symbol(LibraryHandle library, const char* name);
void library_unload(LibraryHandle library);

}  // namespace platform

#endif
