// SPDX-License-Identifier: MIT
// Number entry: prompt_int over a read buffer that survives between entries,
// so whatever follows a number on its line is left for the next entry.
#include <cstdint>

#include "console/console.h"

bool input_failed = false;

namespace {

// The unread rest of what standard input has delivered. One read holds one
// console line; 4 KiB is far more than any line of the dialogue.
char read_buffer[4096];
std::size_t read_position = 0;
std::size_t read_end = 0;

// Maximum length of one numeral, sign and base prefix included.
constexpr int numeral_capacity = 15;

constexpr int end_of_input = -1;

// The next character without consuming it (0..255), reading standard input
// again when the buffer is empty; end_of_input when a read delivers nothing.
int peek_char() {
    if (read_position == read_end) {
        read_position = 0;
        read_end = platform::stdin_read(read_buffer, sizeof read_buffer);
        if (read_end == 0) return end_of_input;
    }
    return static_cast<unsigned char>(read_buffer[read_position]);
}

void consume_char() { ++read_position; }

bool is_white_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) {
    return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int digit_value(int c) {
    if (is_decimal_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// What one entry collected.
struct Numeral {
    char text[numeral_capacity];
    int length;
    int digit_count;
    int base;  // 0 while undecided, which ends as decimal
    bool input_ended;
};

bool is_sign(char c) { return c == '+' || c == '-'; }

// True when the numeral is exactly "0" or a sign followed by "0": the point
// at which the next character decides between hexadecimal and octal.
bool is_lone_zero(const Numeral& numeral) {
    if (numeral.length == 1) return numeral.text[0] == '0';
    if (numeral.length == 2) return is_sign(numeral.text[0]) && numeral.text[1] == '0';
    return false;
}

// Collects the characters of one numeral from the input; the character that
// ends the collection stays in the input.
Numeral collect_numeral() {
    Numeral numeral{};
    for (;;) {
        int c = peek_char();
        if (c == end_of_input) {
            numeral.input_ended = true;
            break;
        }
        bool is_digit = false;
        if (numeral.length == 0 && (c == '+' || c == '-')) {
            // a sign, taken below
        } else if (numeral.base == 0 && is_lone_zero(numeral) && (c == 'x' || c == 'X')) {
            numeral.base = 16;
            numeral.digit_count = 0;  // the "0" of the prefix is no digit
        } else {
            if (numeral.base == 0 && is_lone_zero(numeral)) numeral.base = 8;
            bool fits = numeral.base == 16
                            ? is_hex_digit(c)
                            : is_decimal_digit(c) && !(numeral.base == 8 && c >= '8');
            if (!fits) break;
            is_digit = true;
        }
        numeral.text[numeral.length++] = static_cast<char>(c);
        consume_char();
        if (is_digit) ++numeral.digit_count;
        if (numeral.length == numeral_capacity) break;
    }
    return numeral;
}

// The numeral's value, clamped to the signed 32-bit range; clamping is no
// failure.
std::int32_t convert_numeral(const Numeral& numeral) {
    int position = 0;
    bool negative = false;
    if (is_sign(numeral.text[0])) {
        negative = numeral.text[0] == '-';
        ++position;
    }
    int base = numeral.base == 0 ? 10 : numeral.base;
    if (base == 16) position += 2;  // the "0x" or "0X"

    // Fifteen characters are at most 52 bits of hexadecimal digits, so the
    // magnitude cannot wrap; passing 4294967295 at any digit leaves it there.
    std::uint64_t magnitude = 0;
    for (; position < numeral.length; ++position) {
        magnitude = magnitude * static_cast<std::uint64_t>(base) +
                    static_cast<std::uint64_t>(digit_value(numeral.text[position]));
    }
    if (negative) {
        if (magnitude > 2147483648u) return INT32_MIN;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > 2147483647u) return INT32_MAX;
    return static_cast<std::int32_t>(magnitude);
}

}  // namespace

void prompt_int(const char* prompt, std::int32_t* value) {
    append_piece(prompt);
    // Once the input has failed, the prompt stays pending and shows at the
    // front of the next line that is written.
    if (input_failed) return;
    flush_output();

    for (;;) {
        int c = peek_char();
        if (c == end_of_input) {
            input_failed = true;
            return;
        }
        if (!is_white_space(c)) break;
        consume_char();
    }

    Numeral numeral = collect_numeral();
    if (numeral.digit_count == 0) {
        input_failed = true;
        *value = 0;
        return;
    }
    *value = convert_numeral(numeral);
    if (numeral.input_ended) input_failed = true;
}

void reset_number_entry() {
    input_failed = false;
    read_position = 0;
    read_end = 0;
}
