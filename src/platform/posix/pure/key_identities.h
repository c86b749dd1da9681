// SPDX-License-Identifier: MIT
// Key identities: what one key is, as a Windows console reports it (virtual
// key, set-1 scan code of a US keyboard, character byte in the console code
// page, control-key flags), for every key the terminal decoder can produce.
// Which bytes a terminal sends for a key is not here; that is the decoder's
// tables (key_decoder.cpp). The decoder's tests name keys from this file too.
#ifndef GOCOMTEST_PLATFORM_POSIX_PURE_KEY_IDENTITIES_H
#define GOCOMTEST_PLATFORM_POSIX_PURE_KEY_IDENTITIES_H

#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

// One key: the fields of a console key event.
struct Key {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    std::uint8_t character;
    std::uint32_t flags;

    constexpr bool operator==(const Key& o) const {
        return virtual_key == o.virtual_key && scan_code == o.scan_code &&
               character == o.character && flags == o.flags;
    }
    constexpr bool operator!=(const Key& o) const { return !(*this == o); }
};

// `key` with `flags` added.
constexpr Key with_flags(Key key, std::uint32_t flags) {
    key.flags |= flags;
    return key;
}

namespace keys {

// Scan codes are given without the E0 prefix; the separate cursor block
// carries enhanced_key instead.
inline constexpr Key backspace{0x08, 0x0E, 8, 0};
inline constexpr Key tab{0x09, 0x0F, 9, 0};
inline constexpr Key enter{0x0D, 0x1C, 13, 0};
inline constexpr Key escape{0x1B, 0x01, 27, 0};
inline constexpr Key up{0x26, 0x48, 0, enhanced_key};
inline constexpr Key down{0x28, 0x50, 0, enhanced_key};
inline constexpr Key right{0x27, 0x4D, 0, enhanced_key};
inline constexpr Key left{0x25, 0x4B, 0, enhanced_key};
inline constexpr Key home{0x24, 0x47, 0, enhanced_key};
inline constexpr Key end{0x23, 0x4F, 0, enhanced_key};
inline constexpr Key insert{0x2D, 0x52, 0, enhanced_key};
inline constexpr Key del{0x2E, 0x53, 0, enhanced_key};
inline constexpr Key page_up{0x21, 0x49, 0, enhanced_key};
inline constexpr Key page_down{0x22, 0x51, 0, enhanced_key};

// The keypad. Its cursor keys (Num Lock off) have the virtual keys of the
// separate block but are not enhanced; keypad 5 without Num Lock is Clear.
inline constexpr Key keypad_clear{0x0C, 0x4C, 0, 0};
inline constexpr Key keypad_enter{0x0D, 0x1C, 13, enhanced_key};
inline constexpr Key keypad_divide{0x6F, 0x35, '/', enhanced_key};
inline constexpr Key keypad_multiply{0x6A, 0x37, '*', 0};
inline constexpr Key keypad_add{0x6B, 0x4E, '+', 0};
inline constexpr Key keypad_subtract{0x6D, 0x4A, '-', 0};
inline constexpr Key keypad_decimal{0x6E, 0x53, '.', 0};
inline constexpr Key keypad_up{0x26, 0x48, 0, 0};
inline constexpr Key keypad_down{0x28, 0x50, 0, 0};
inline constexpr Key keypad_right{0x27, 0x4D, 0, 0};
inline constexpr Key keypad_left{0x25, 0x4B, 0, 0};
inline constexpr Key keypad_home{0x24, 0x47, 0, 0};
inline constexpr Key keypad_end{0x23, 0x4F, 0, 0};
inline constexpr Key keypad_insert{0x2D, 0x52, 0, 0};
inline constexpr Key keypad_delete{0x2E, 0x53, 0, 0};
inline constexpr Key keypad_page_up{0x21, 0x49, 0, 0};
inline constexpr Key keypad_page_down{0x22, 0x51, 0, 0};

// Scan codes of the keypad digits 0..9 (Ins, End, Down, PgDn, Left, 5,
// Right, Home, Up, PgUp).
inline constexpr std::uint16_t keypad_digit_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                        0x4C, 0x4D, 0x47, 0x48, 0x49};

// Keypad digit 0..9 with Num Lock on.
constexpr Key keypad_digit(int digit) {
    return Key{static_cast<std::uint16_t>(0x60 + digit), keypad_digit_scan[digit],
               static_cast<std::uint8_t>('0' + digit), 0};
}

inline constexpr std::uint16_t function_scan[24] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                                    0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67,
                                                    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};

// F1..F24 (1-based).
constexpr Key function(int n) {
    return Key{static_cast<std::uint16_t>(0x6F + n), function_scan[n - 1], 0, 0};
}

}  // namespace keys

// --- US layout: the key that types a character --------------------------------

struct LayoutKey {
    char plain;
    char shifted;
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
};

inline constexpr LayoutKey us_layout[] = {
    {'1', '!', '1', 0x02},   {'2', '@', '2', 0x03},   {'3', '#', '3', 0x04},
    {'4', '$', '4', 0x05},   {'5', '%', '5', 0x06},   {'6', '^', '6', 0x07},
    {'7', '&', '7', 0x08},   {'8', '*', '8', 0x09},   {'9', '(', '9', 0x0A},
    {'0', ')', '0', 0x0B},   {'-', '_', 0xBD, 0x0C},  {'=', '+', 0xBB, 0x0D},
    {'q', 'Q', 'Q', 0x10},   {'w', 'W', 'W', 0x11},   {'e', 'E', 'E', 0x12},
    {'r', 'R', 'R', 0x13},   {'t', 'T', 'T', 0x14},   {'y', 'Y', 'Y', 0x15},
    {'u', 'U', 'U', 0x16},   {'i', 'I', 'I', 0x17},   {'o', 'O', 'O', 0x18},
    {'p', 'P', 'P', 0x19},   {'[', '{', 0xDB, 0x1A},  {']', '}', 0xDD, 0x1B},
    {'a', 'A', 'A', 0x1E},   {'s', 'S', 'S', 0x1F},   {'d', 'D', 'D', 0x20},
    {'f', 'F', 'F', 0x21},   {'g', 'G', 'G', 0x22},   {'h', 'H', 'H', 0x23},
    {'j', 'J', 'J', 0x24},   {'k', 'K', 'K', 0x25},   {'l', 'L', 'L', 0x26},
    {';', ':', 0xBA, 0x27},  {'\'', '"', 0xDE, 0x28}, {'`', '~', 0xC0, 0x29},
    {'\\', '|', 0xDC, 0x2B}, {'z', 'Z', 'Z', 0x2C},   {'x', 'X', 'X', 0x2D},
    {'c', 'C', 'C', 0x2E},   {'v', 'V', 'V', 0x2F},   {'b', 'B', 'B', 0x30},
    {'n', 'N', 'N', 0x31},   {'m', 'M', 'M', 0x32},   {',', '<', 0xBC, 0x33},
    {'.', '>', 0xBE, 0x34},  {'/', '?', 0xBF, 0x35},  {' ', ' ', 0x20, 0x39},
};

// The layout key with `c` on it, plain or shifted; null if none has.
constexpr const LayoutKey* find_layout_key(std::uint8_t c) {
    for (const LayoutKey& k : us_layout) {
        if (static_cast<std::uint8_t>(k.plain) == c || static_cast<std::uint8_t>(k.shifted) == c)
            return &k;
    }
    return nullptr;
}

// The key that types `c` (a code-page byte): on the US layout with Shift
// where needed, else a key without virtual key or scan code.
constexpr Key character_key(std::uint8_t c) {
    const LayoutKey* k = find_layout_key(c);
    if (k == nullptr) return Key{0, 0, c, 0};
    bool shifted =
        static_cast<std::uint8_t>(k->shifted) == c && static_cast<std::uint8_t>(k->plain) != c;
    std::uint32_t flags = shifted ? shift_pressed : 0;
    return Key{k->virtual_key, k->scan_code, c, flags};
}

}  // namespace platform::posix

#endif
