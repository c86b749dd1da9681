// SPDX-License-Identifier: MIT
// The number-entry rules as a state machine; see entry_rules_model.h.
#include "entry_rules_model.h"

namespace {

// Where the entry stands after the characters taken so far.
enum class Stage {
    nothing,      // no character yet
    sign,         // "+" or "-"
    zero,         // "0" or a sign and "0": the next character picks hex or octal
    hex_prefix,   // "0x" or "0X", no hexadecimal digit yet
    hexadecimal,  // "0x" and at least one digit
    octal,        // "0" and at least one more octal digit
    decimal,      // a first digit from 1 to 9
};

constexpr int most_characters = 15;
constexpr std::uint64_t largest_magnitude = 0xFFFFFFFFu;

bool blank(int c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }

// The value of `c` as a digit of `base`, or -1.
int digit_of(int c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

int EntryRulesModel::look() {
    if (position_ < current_.size()) return static_cast<unsigned char>(current_[position_]);
    ++reads_made_;
    if (reads_.empty()) return -1;
    current_ = reads_.front();
    reads_.pop_front();
    position_ = 0;
    if (current_.empty()) return -1;
    return static_cast<unsigned char>(current_[0]);
}

void EntryRulesModel::entry(const std::string& prompt, std::int32_t* variable) {
    pending_ += prompt;
    if (failed_) return;
    shown_ += pending_;
    pending_.clear();

    for (;;) {
        int c = look();
        if (c < 0) {
            failed_ = true;
            return;
        }
        if (!blank(c)) break;
        take();
    }

    Stage stage = Stage::nothing;
    bool negative = false;
    bool beyond = false;  // the magnitude passed 4294967295 at some digit
    std::uint64_t magnitude = 0;
    int digits = 0;
    bool ended = false;
    for (int taken = 0; taken < most_characters; ++taken) {
        int c = look();
        if (c < 0) {
            ended = true;
            break;
        }
        int digit = -1;
        Stage next = stage;
        switch (stage) {
            case Stage::nothing:
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    next = Stage::sign;
                    break;
                }
                [[fallthrough]];
            case Stage::sign:
                digit = digit_of(c, 10);
                if (digit == 0) next = Stage::zero;
                if (digit > 0) next = Stage::decimal;
                break;
            case Stage::zero:
                if (c == 'x' || c == 'X') {
                    next = Stage::hex_prefix;
                    digits = 0;  // that "0" was part of the prefix
                    break;
                }
                digit = digit_of(c, 8);
                if (digit >= 0) next = Stage::octal;
                break;
            case Stage::hex_prefix:
            case Stage::hexadecimal:
                digit = digit_of(c, 16);
                if (digit >= 0) next = Stage::hexadecimal;
                break;
            case Stage::octal:
                digit = digit_of(c, 8);
                break;
            case Stage::decimal:
                digit = digit_of(c, 10);
                break;
        }
        if (next == stage && digit < 0) break;  // the character does not fit: it stays
        if (digit >= 0) {
            ++digits;
            int base = next == Stage::hexadecimal ? 16 : next == Stage::decimal ? 10 : 8;
            if (!beyond) {
                magnitude = magnitude * static_cast<std::uint64_t>(base) +
                            static_cast<std::uint64_t>(digit);
                if (magnitude > largest_magnitude) beyond = true;
            }
        }
        stage = next;
        take();
    }

    if (digits == 0) {
        failed_ = true;
        *variable = 0;
        return;
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (beyond || magnitude > limit) {
        *variable = negative ? INT32_MIN : INT32_MAX;
    } else {
        std::int64_t value = static_cast<std::int64_t>(magnitude);
        *variable = static_cast<std::int32_t>(negative ? -value : value);
    }
    if (ended) failed_ = true;
}
