// SPDX-License-Identifier: MIT
// The console keyboard on Windows: the console input device "CONIN$" and the
// console input API, in its byte-character ("A") form.
//
// Peeking from an offset: PeekConsoleInputA always copies from the oldest
// pending event and has no offset, so reaching the events from `first` on
// means copying the `first` events ahead of them too. They are copied into
// one fixed window of peek_window records (160 KiB, allocated with the
// program image, never on the heap). A call whose range reaches past the
// window copies what fits in it; a call whose `first` lies beyond it fails.
// So the poll looks at the oldest peek_window pending events only: a keystroke
// behind a larger backlog of other events (mouse moves, key releases) stays
// unseen until a prompt or read_key has removed enough events ahead of it.
// Walking a backlog in chunks of c events costs about n*n/(2c) record copies,
// bounded by the window.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::uint32_t peek_window = 8192;
INPUT_RECORD peek_records[peek_window];

HANDLE to_handle(ConsoleHandle console) { return reinterpret_cast<HANDLE>(console); }

ConsoleEvent to_event(const INPUT_RECORD& record) {
    ConsoleEvent event;
    event.type = record.EventType;
    if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        event.key_down = key.bKeyDown != FALSE;
        event.repeat_count = key.wRepeatCount;
        event.virtual_key = key.wVirtualKeyCode;
        event.scan_code = key.wVirtualScanCode;
        // CHAR is signed here: bytes 128..255 must stay 128..255.
        event.character = static_cast<std::uint8_t>(key.uChar.AsciiChar);
        event.control_keys = key.dwControlKeyState;
        // Wine's console on a terminal reports the Escape key without its
        // character, which Windows' console always gives (0x1b); without it
        // the key would yield no code at all and never end a wait. Alt and
        // Ctrl with Escape stay as reported.
        constexpr DWORD alt_or_ctrl =
            LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
        if (key.wVirtualKeyCode == VK_ESCAPE && event.character == 0 &&
            !(key.dwControlKeyState & alt_or_ctrl))
            event.character = 0x1b;
    }
    return event;
}

}  // namespace

ConsoleHandle console_open() {
    // Read and write access, shared both ways: GetConsoleMode needs read,
    // SetConsoleMode needs write, and standard input may be this same console.
    HANDLE console =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return invalid_console;
    return reinterpret_cast<ConsoleHandle>(console);
}

void console_close(ConsoleHandle console) {
    if (console == invalid_console) return;
    CloseHandle(to_handle(console));  // at exit; nothing to do about a failure
}

bool console_count_events(ConsoleHandle console, std::uint32_t* count) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(to_handle(console), &pending)) return false;
    *count = pending;
    return true;
}

bool console_peek_events(ConsoleHandle console, std::uint32_t first, ConsoleEvent* out,
                         std::uint32_t max, std::uint32_t* copied) {
    *copied = 0;
    if (first >= peek_window) return false;  // beyond what one copy can reach
    std::uint32_t wanted = first + std::min(max, peek_window - first);
    DWORD got = 0;
    if (!PeekConsoleInputA(to_handle(console), peek_records, wanted, &got)) return false;
    if (got > wanted) return false;  // never trust a count beyond the buffer
    for (std::uint32_t i = first; i < got; ++i) out[i - first] = to_event(peek_records[i]);
    *copied = got > first ? got - first : 0;
    return true;
}

bool console_read_event(ConsoleHandle console, ConsoleEvent* out, std::uint32_t* read) {
    INPUT_RECORD record;
    std::memset(&record, 0, sizeof record);
    DWORD got = 0;
    *read = 0;
    if (!ReadConsoleInputA(to_handle(console), &record, 1, &got)) return false;
    if (got == 0) return true;
    *out = to_event(record);
    *read = 1;
    return true;
}

bool console_get_mode(ConsoleHandle console, std::uint32_t* mode) {
    DWORD value = 0;
    if (!GetConsoleMode(to_handle(console), &value)) return false;
    *mode = value;
    return true;
}

bool console_set_mode(ConsoleHandle console, std::uint32_t mode) {
    return SetConsoleMode(to_handle(console), mode) != FALSE;
}

}  // namespace platform
