// SPDX-License-Identifier: MIT
// The Win32 console keyboard layer (src/platform/win32/console.cpp) on a
// real console: events are written into the console's input with
// WriteConsoleInputA and looked at, read and counted through the layer.
// Prints one line per failed check and a closing "N passed, N failed" line;
// the exit code is 1 when a check failed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "own_console.h"
#include "platform/platform.h"

namespace {

// Totals for the closing "N passed, N failed" line; main returns 1 whenever failed is not zero.
int passed = 0;
int failed = 0;

// Every check counts once; only failures print, so a run with no failure prints just the totals
// line.
void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

// A second handle on the console input, opened by main through CONIN$ apart from the layer's own
// handle; the tests write events and empty the buffer through it, so the layer is judged only by
// its own calls.
HANDLE raw_input = INVALID_HANDLE_VALUE;  // for writing events and flushing

INPUT_RECORD key(bool down, WORD vk, WORD scan, unsigned char character, DWORD control,
                 WORD repeat = 1) {
    // Zeroed first so every byte the function does not set, such as the high byte of the uChar
    // union, is zero.
    INPUT_RECORD record;
    ZeroMemory(&record, sizeof record);
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = vk;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    // CHAR may be signed, so 0xe9 can be stored here as -23; the fields test expects the layer to
    // hand it back as 0xe9.
    record.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(character);
    record.Event.KeyEvent.dwControlKeyState = control;
    return record;
}

// A non-key record carrying only what marks its kind: a mouse move, or focus gained.
INPUT_RECORD other(WORD type) {
    INPUT_RECORD record;
    ZeroMemory(&record, sizeof record);
    record.EventType = type;
    if (type == MOUSE_EVENT) record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    if (type == FOCUS_EVENT) record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

// Empties the input first so each test sees exactly these records, then writes at most 512 per
// call; 600 records go as 512 then 88. A failed call, or one that writes nothing, returns false
// instead of looping for ever.
bool write_events(const std::vector<INPUT_RECORD>& records) {
    FlushConsoleInputBuffer(raw_input);
    std::size_t done = 0;
    while (done < records.size()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(records.size() - done, 512));
        if (!WriteConsoleInputA(raw_input, records.data() + done, chunk, &written) || !written)
            return false;
        done += written;
    }
    return true;
}

// Key releases whose scan code is their position: which event a copy
// starts with shows at once.
std::vector<INPUT_RECORD> numbered_events(std::uint32_t count) {
    // The scan code holds the index as a WORD, so counts up to 65536 stay distinct; the tests use
    // at most 9000.
    std::vector<INPUT_RECORD> records;
    for (std::uint32_t i = 0; i < count; ++i)
        records.push_back(key(false, 'A', static_cast<WORD>(i), 'a', 0));
    return records;
}

std::uint32_t pending(platform::ConsoleHandle console) {
    std::uint32_t count = 0;
    // 0xffffffff marks a failed count, so a failure can never match an expected count.
    return platform::console_count_events(console, &count) ? count : 0xffffffffu;
}

// Every field of every kind of event survives the copy; nothing is removed.
void test_fields(platform::ConsoleHandle console) {
    // Each row pairs the record written with the event the layer must return; types 1, 2 and 0x10
    // are the console's KEY_EVENT, MOUSE_EVENT and FOCUS_EVENT values.
    struct Row {
        INPUT_RECORD record;
        platform::ConsoleEvent want;
    };
    auto event = [](std::uint16_t type, bool down, std::uint16_t repeat, std::uint16_t vk,
                    std::uint16_t scan, std::uint8_t character, std::uint32_t control) {
        platform::ConsoleEvent e;
        e.type = type;
        e.key_down = down;
        e.repeat_count = repeat;
        e.virtual_key = vk;
        e.scan_code = scan;
        e.character = character;
        e.control_keys = control;
        return e;
    };
    const std::vector<Row> rows = {
        {key(true, 'A', 0x1e, 'a', 0), event(1, true, 1, 'A', 0x1e, 'a', 0)},
        {key(false, 'A', 0x1e, 'a', 0), event(1, false, 1, 'A', 0x1e, 'a', 0)},
        // A byte above 127 stays 128..255.
        {key(true, 0xde, 0x28, 0xe9, SHIFT_PRESSED | CAPSLOCK_ON),
         event(1, true, 1, 0xde, 0x28, 0xe9, SHIFT_PRESSED | CAPSLOCK_ON)},
        {key(true, VK_ESCAPE, 0x01, 0x1b, 0), event(1, true, 1, VK_ESCAPE, 0x01, 0x1b, 0)},
        // Escape as Wine's console on a terminal reports it, without its
        // character: given the character Windows gives. Not with Alt or Ctrl.
        {key(true, VK_ESCAPE, 0x01, 0, 0), event(1, true, 1, VK_ESCAPE, 0x01, 0x1b, 0)},
        {key(false, VK_ESCAPE, 0x01, 0, SHIFT_PRESSED),
         event(1, false, 1, VK_ESCAPE, 0x01, 0x1b, SHIFT_PRESSED)},
        {key(true, VK_ESCAPE, 0x01, 0, LEFT_ALT_PRESSED),
         event(1, true, 1, VK_ESCAPE, 0x01, 0, LEFT_ALT_PRESSED)},
        {key(true, VK_ESCAPE, 0x01, 0, RIGHT_CTRL_PRESSED),
         event(1, true, 1, VK_ESCAPE, 0x01, 0, RIGHT_CTRL_PRESSED)},
        {key(true, VK_F1, 0x3b, 0, 0), event(1, true, 1, VK_F1, 0x3b, 0, 0)},
        {key(true, VK_UP, 0x48, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED),
         event(1, true, 1, VK_UP, 0x48, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED)},
        {key(true, VK_OEM_6, 0x1b, 0, LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED),
         event(1, true, 1, VK_OEM_6, 0x1b, 0, LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)},
        {key(true, 'B', 0x30, 'b', 0, 5), event(1, true, 5, 'B', 0x30, 'b', 0)},
        {other(MOUSE_EVENT), event(2, false, 0, 0, 0, 0, 0)},
        {other(FOCUS_EVENT), event(0x10, false, 0, 0, 0, 0, 0)},
    };
    std::vector<INPUT_RECORD> records;
    for (const Row& row : rows) records.push_back(row.record);
    check(write_events(records), "fields: events written");
    // Fourteen rows, so fourteen events must be pending.
    std::uint32_t n = static_cast<std::uint32_t>(rows.size());
    check(pending(console) == n, "fields: all events counted");

    // Room for four more than are pending: with 14 pending, a request for 18 must report 14
    // copied.
    std::vector<platform::ConsoleEvent> out(n + 4);
    std::uint32_t copied = 0;
    bool ok = platform::console_peek_events(console, 0, out.data(), n + 4, &copied);
    check(ok && copied == n, "fields: a copy asking for more gets the pending ones");
    for (std::uint32_t i = 0; ok && i < copied; ++i) {
        const platform::ConsoleEvent& got = out[i];
        const platform::ConsoleEvent& want = rows[i].want;
        // Non-key events are compared by type alone; their other fields are left at their defaults
        // in the wanted event.
        bool same = got.type == want.type;
        if (want.type == platform::key_event) {
            same = same && got.key_down == want.key_down && got.repeat_count == want.repeat_count &&
                   got.virtual_key == want.virtual_key && got.scan_code == want.scan_code &&
                   got.character == want.character && got.control_keys == want.control_keys;
        }
        check(same, "fields: event " + std::to_string(i) + " copied as written");
    }
    // Counting again after the copy shows that peeking leaves the events in place.
    check(pending(console) == n, "fields: the copy removed nothing");
}

// A copy from an offset starts at that event and stops at the last one.
void test_offsets(platform::ConsoleHandle console) {
    const std::uint32_t n = 600;
    check(write_events(numbered_events(n)), "offsets: events written");
    struct Row {
        std::uint32_t first, max, copied;
    };
    // Traced against 600 events: from 512 with room for 256 only 88 remain; from 599 only one;
    // from 600, the count itself, the copy still succeeds with 0.
    const Row rows[] = {
        {0, 1, 1}, {0, 256, 256},  {256, 256, 256}, {512, 256, 88},
        {3, 4, 4}, {n - 1, 10, 1}, {n, 5, 0},
    };
    std::vector<platform::ConsoleEvent> out(256);
    for (const Row& row : rows) {
        std::string name =
            "offsets: first " + std::to_string(row.first) + ", max " + std::to_string(row.max);
        // A value no row expects, so a call that never writes copied fails the count check.
        std::uint32_t copied = 12345;
        bool ok = platform::console_peek_events(console, row.first, out.data(), row.max, &copied);
        check(ok && copied == row.copied, name + ": copied " + std::to_string(copied));
        bool in_order = ok;
        // The scan code equals the position, so copy slot i must carry first + i; from 3 with room
        // for 4 that is 3, 4, 5, 6.
        for (std::uint32_t i = 0; ok && i < copied && i < row.max; ++i)
            in_order = in_order && out[i].scan_code == row.first + i;
        check(in_order, name + ": the events from `first` on, in order");
    }
    check(pending(console) == n, "offsets: nothing removed");
}

// The copy window: events past the first 8192 pending ones are out of reach.
void test_window(platform::ConsoleHandle console) {
    // More than the 8192-event window, so events 8192 to 8999 are pending but out of reach.
    const std::uint32_t n = 9000;
    check(write_events(numbered_events(n)), "window: events written");
    check(pending(console) == n, "window: all counted");
    std::vector<platform::ConsoleEvent> out(256);
    std::uint32_t copied = 0;
    // From 8000 only 8192 - 8000 = 192 events lie inside the window, the last being 8191, though
    // 256 were asked for and 1000 are pending past 8000.
    bool ok = platform::console_peek_events(console, 8000, out.data(), 256, &copied);
    check(ok && copied == 192 && out[0].scan_code == 8000 && out[191].scan_code == 8191,
          "window: a copy reaching past the window stops at its end");
    // Unlike the offsets test, where a start equal to the pending count succeeds with 0, a start
    // at the window's end fails and must report 0 copied.
    ok = platform::console_peek_events(console, 8192, out.data(), 1, &copied);
    check(!ok && copied == 0, "window: a copy starting beyond the window fails");
}

// Reading takes the oldest event, one per call, and removes it.
void test_read(platform::ConsoleHandle console) {
    check(write_events(numbered_events(3)), "read: events written");
    platform::ConsoleEvent event;
    std::uint32_t read = 0;
    // Three events were written with scan codes 0, 1 and 2; reading must return the one with 0.
    bool ok = platform::console_read_event(console, &event, &read);
    check(ok && read == 1 && event.scan_code == 0, "read: the oldest event");
    check(pending(console) == 2, "read: one event removed");
    std::uint32_t copied = 0;
    // A peek from offset 0 after the read shows the queue moved up: scan code 1 comes first.
    ok = platform::console_peek_events(console, 0, &event, 1, &copied);
    check(ok && copied == 1 && event.scan_code == 1, "read: the next one is now the oldest");
}

void test_mode(platform::ConsoleHandle console) {
    // Each value, zero included, must read back exactly as set; the seed 0xdead keeps a get that
    // writes nothing from passing.
    for (std::uint32_t mode : {0u, 0x7u, 0x17u}) {
        std::uint32_t got = 0xdead;
        bool ok =
            platform::console_set_mode(console, mode) && platform::console_get_mode(console, &got);
        check(ok && got == mode, "mode: set and read back " + std::to_string(mode));
    }
}

void test_invalid_handle() {
    // All outputs start at 0; copied and read must still be 0 after the failing calls.
    std::uint32_t count = 0, copied = 0, read = 0, mode = 0;
    platform::ConsoleEvent event;
    check(!platform::console_count_events(platform::invalid_console, &count),
          "invalid handle: counting fails");
    check(!platform::console_peek_events(platform::invalid_console, 0, &event, 1, &copied) &&
              copied == 0,
          "invalid handle: copying fails");
    check(!platform::console_read_event(platform::invalid_console, &event, &read) && read == 0,
          "invalid handle: reading fails at once");
    check(!platform::console_get_mode(platform::invalid_console, &mode),
          "invalid handle: the mode cannot be read");
    platform::console_close(platform::invalid_console);  // ignored, must not crash
}

}  // namespace

int main() {
    // The first process only starts a copy with a console of its own and returns that copy's exit
    // code; the checks below run in the copy.
    if (!in_own_console()) return run_in_own_console();

    // Opened before the layer's handle; if either fails the console tests are skipped, but the
    // invalid-handle checks still run.
    raw_input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    platform::ConsoleHandle console = platform::console_open();
    check(raw_input != INVALID_HANDLE_VALUE && console != platform::invalid_console,
          "the console keyboard opens");
    if (console != platform::invalid_console) {
        test_fields(console);
        test_offsets(console);
        test_window(console);
        test_read(console);
        test_mode(console);
        // Emptied so no events written by the tests stay in the console input after the layer's
        // handle is closed.
        FlushConsoleInputBuffer(raw_input);
        platform::console_close(console);
    }
    // Needs no console, so it runs even when opening failed.
    test_invalid_handle();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
