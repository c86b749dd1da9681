// SPDX-License-Identifier: MIT
// The operator's console: lines and prompts on the standard streams, number
// entry, and the keyboard poll on the console keyboard device.
//
//   output.cpp        pending output, put_line, flushing
//   number_entry.cpp  prompt_int and the read buffer
//   keyboard.cpp      console_keyboard, key_waiting, read_key, extended_pair
//   key_tables.cpp    normal_key_table, enhanced_key_table
#ifndef GOCOMTEST_CONSOLE_H
#define GOCOMTEST_CONSOLE_H

#include <cstdint>

#include "platform/platform.h"

// --- Output -----------------------------------------------------------------

// Pieces of a line. Text is appended byte for byte; a signed number as "%d"
// writes it, an unsigned one as "%u".
void append_piece(const char* text);
void append_piece(std::int32_t number);
void append_piece(std::uint32_t number);

// Writes all pending output to standard output.
void flush_output();

// Appends the pieces in order with nothing between them, then a line end, and
// flushes.
template <typename... Pieces>
void put_line(const Pieces&... pieces) {
    (append_piece(pieces), ...);
    append_piece("\n");
    flush_output();
}

// --- Number entry -----------------------------------------------------------

// Set once standard input has failed (end of input, or an entry without
// digits); never cleared. While set, prompt_int returns at once.
extern bool input_failed;

// Shows `prompt` and reads one integer into `*value`: blanks skipped, base
// from the prefix (0x hexadecimal, 0 octal), at most 15 characters, clamped
// to the signed 32-bit range. An entry without digits stores 0 and fails the
// input; the end of input leaves `*value` as it was and fails the input.
// Nothing is ever reported or asked again.
void prompt_int(const char* prompt, std::int32_t* value);

// --- Keyboard poll ----------------------------------------------------------

// The console keyboard device: opened at process start, closed at exit;
// invalid_console when there is none.
extern platform::ConsoleHandle console_keyboard;
// The second code of the last two-code keystroke, or -1 when none is held.
extern std::int32_t held_code;

void open_console_keyboard();
void close_console_keyboard();

// 1 when a keystroke is pending, else 0. Never waits, never removes events.
int key_waiting();
// The next keystroke code, 0..255, or -1 when the keyboard cannot be read.
// Takes one code: a held one, else the first keystroke event (removing it and
// every event ahead of it). Waits while no keystroke is pending.
int read_key();

struct CodePair {
    std::uint8_t first;
    std::uint8_t second;
};

// The code pair of a key press that gave no character, by modifier column
// (Alt, then Ctrl, then Shift, then plain). False when the key has none.
bool extended_pair(const platform::ConsoleEvent& event, CodePair* pair);

// Columns of both tables, in this order.
enum KeyColumn { plain_column, shift_column, ctrl_column, alt_column, key_columns };

constexpr int normal_key_rows = 89;
constexpr int enhanced_key_rows = 12;

struct EnhancedKeyRow {
    std::uint16_t scan_code;
    CodePair pairs[key_columns];
};

extern const CodePair normal_key_table[normal_key_rows][key_columns];
extern const EnhancedKeyRow enhanced_key_table[enhanced_key_rows];

// --- Fresh state -------------------------------------------------------------

// Return each part of the console to its state at process start (pending
// output and the read buffer emptied, input_failed cleared, nothing held).
// The program never needs them; the logic tests run many sessions in one
// process.
void reset_output();
void reset_number_entry();
void reset_keyboard();

#endif
