// SPDX-License-Identifier: MIT
// The keyboard poll: key_waiting looks at the console's pending events
// without removing any; read_key takes one keystroke code. A key without a
// character yields two codes, the second held back for the next read_key.
#include "console/console.h"

platform::ConsoleHandle console_keyboard = platform::invalid_console;
std::int32_t held_code = -1;

namespace {

// Events are looked at in chunks of this many, so that a long backlog of
// mouse or window events costs no more memory than one chunk.
constexpr std::uint32_t peek_chunk = 256;

// The mode restored when the console's mode could not be read: the usual
// console mode, in which number entry echoes and edits lines.
constexpr std::uint32_t fallback_input_mode =
    platform::enable_processed_input | platform::enable_line_input | platform::enable_echo_input;

KeyColumn choose_column(std::uint32_t control_keys) {
    if (control_keys & (platform::left_alt_pressed | platform::right_alt_pressed))
        return alt_column;
    if (control_keys & (platform::left_ctrl_pressed | platform::right_ctrl_pressed))
        return ctrl_column;
    if (control_keys & platform::shift_pressed) return shift_column;
    return plain_column;
}

bool is_keystroke(const platform::ConsoleEvent& event) {
    if (event.type != platform::key_event || !event.key_down) return false;
    if (event.character != 0) return true;
    CodePair pair;
    return extended_pair(event, &pair);
}

}  // namespace

void open_console_keyboard() { console_keyboard = platform::console_open(); }

void close_console_keyboard() {
    if (console_keyboard != platform::invalid_console) platform::console_close(console_keyboard);
    console_keyboard = platform::invalid_console;
}

bool extended_pair(const platform::ConsoleEvent& event, CodePair* pair) {
    KeyColumn column = choose_column(event.control_keys);
    if (event.control_keys & platform::enhanced_key) {
        for (const EnhancedKeyRow& row : enhanced_key_table) {
            if (row.scan_code == event.scan_code) {
                *pair = row.pairs[column];
                return true;
            }
        }
        return false;
    }
    if (event.scan_code >= normal_key_rows) return false;
    CodePair found = normal_key_table[event.scan_code][column];
    if ((found.first != 0 && found.first != 224) || found.second == 0) return false;
    *pair = found;
    return true;
}

int key_waiting() {
    if (held_code != -1) return 1;
    if (console_keyboard == platform::invalid_console) return 0;

    std::uint32_t count = 0;
    if (!platform::console_count_events(console_keyboard, &count) || count == 0) return 0;

    platform::ConsoleEvent chunk[peek_chunk];
    for (std::uint32_t first = 0; first < count;) {
        std::uint32_t wanted = count - first < peek_chunk ? count - first : peek_chunk;
        std::uint32_t copied = 0;
        if (!platform::console_peek_events(console_keyboard, first, chunk, wanted, &copied) ||
            copied == 0 || copied > wanted)
            return 0;
        for (std::uint32_t i = 0; i < copied; ++i) {
            if (is_keystroke(chunk[i])) return 1;
        }
        if (copied < wanted) break;  // the backlog shrank while we looked
        first += copied;
    }
    return 0;
}

int read_key() {
    if (held_code != -1) {
        int code = held_code;
        held_code = -1;
        return code;
    }
    if (console_keyboard == platform::invalid_console) return -1;

    std::uint32_t saved_mode = fallback_input_mode;
    if (!platform::console_get_mode(console_keyboard, &saved_mode))
        saved_mode = fallback_input_mode;
    // Mode 0 reads single keys without echo; Ctrl+C becomes an ordinary key.
    // A failure here is not acted on: the read below works in any mode.
    platform::console_set_mode(console_keyboard, 0);

    int result = -1;
    for (;;) {
        platform::ConsoleEvent event;
        std::uint32_t read = 0;
        if (!platform::console_read_event(console_keyboard, &event, &read) || read == 0) break;
        if (event.type != platform::key_event || !event.key_down) continue;
        if (event.character != 0) {
            result = event.character;
            break;
        }
        CodePair pair;
        if (!extended_pair(event, &pair)) continue;
        result = pair.first;
        held_code = pair.second;
        break;
    }

    platform::console_set_mode(console_keyboard, saved_mode);
    return result;
}

void reset_keyboard() {
    console_keyboard = platform::invalid_console;
    held_code = -1;
}
