// The terminal key decoder; see key_decoder.h for the dialects.
//
//   Key, key constants     what one decoded key is
//   US layout              character -> virtual key, scan code, Shift
//   parse_plain            C0 controls, printable ASCII, UTF-8
//   parse_csi, parse_ss3   escape sequences
//   parse_unit             one unit of input: a key, a reply, or dropped bytes
//   KeyDecoder             holding, feeding, expiring
#include "platform/posix/key_decoder.h"

#include "platform/posix/code_page.h"

namespace platform::posix {

namespace {

constexpr std::uint8_t esc = 0x1B;

// One decoded key: the fields of a console key event.
struct Key {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    std::uint8_t character;
    std::uint32_t flags;
};

// Virtual keys and set-1 scan codes (without the E0 prefix; the separate
// cursor block carries enhanced_key instead).
constexpr Key backspace_key{0x08, 0x0E, 8, 0};
constexpr Key tab_key{0x09, 0x0F, 9, 0};
constexpr Key enter_key{0x0D, 0x1C, 13, 0};
constexpr Key escape_key{0x1B, 0x01, 27, 0};
constexpr Key clear_key{0x0C, 0x4C, 0, 0};  // keypad 5 without Num Lock
constexpr Key up_key{0x26, 0x48, 0, enhanced_key};
constexpr Key down_key{0x28, 0x50, 0, enhanced_key};
constexpr Key right_key{0x27, 0x4D, 0, enhanced_key};
constexpr Key left_key{0x25, 0x4B, 0, enhanced_key};
constexpr Key home_key{0x24, 0x47, 0, enhanced_key};
constexpr Key end_key{0x23, 0x4F, 0, enhanced_key};
constexpr Key insert_key{0x2D, 0x52, 0, enhanced_key};
constexpr Key delete_key{0x2E, 0x53, 0, enhanced_key};
constexpr Key page_up_key{0x21, 0x49, 0, enhanced_key};
constexpr Key page_down_key{0x22, 0x51, 0, enhanced_key};
constexpr Key keypad_enter_key{0x0D, 0x1C, 13, enhanced_key};
constexpr Key keypad_divide_key{0x6F, 0x35, '/', enhanced_key};
constexpr Key keypad_multiply_key{0x6A, 0x37, '*', 0};
constexpr Key keypad_add_key{0x6B, 0x4E, '+', 0};
constexpr Key keypad_subtract_key{0x6D, 0x4A, '-', 0};
constexpr Key keypad_decimal_key{0x6E, 0x53, '.', 0};

// Scan codes of the keypad digits 0..9 (Ins, End, Down, PgDn, Left, 5,
// Right, Home, Up, PgUp).
constexpr std::uint16_t keypad_digit_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                 0x4C, 0x4D, 0x47, 0x48, 0x49};

Key keypad_digit_key(int digit) {
    return Key{static_cast<std::uint16_t>(0x60 + digit), keypad_digit_scan[digit],
               static_cast<std::uint8_t>('0' + digit), 0};
}

// F1..F24 (1-based).
Key function_key(int n) {
    static constexpr std::uint16_t scan[24] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                               0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67,
                                               0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
    return Key{static_cast<std::uint16_t>(0x6F + n), scan[n - 1], 0, 0};
}

// --- US layout ---------------------------------------------------------------

struct LayoutKey {
    char plain;
    char shifted;
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
};

constexpr LayoutKey us_layout[] = {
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

const LayoutKey* find_layout_key(std::uint8_t c) {
    for (const LayoutKey& k : us_layout) {
        if (k.plain == c || k.shifted == c) return &k;
    }
    return nullptr;
}

// The key that types `c` (a code-page byte): on the US layout with Shift
// where needed, else a key without virtual key or scan code.
Key character_key(std::uint8_t c) {
    const LayoutKey* k = find_layout_key(c);
    if (k == nullptr) return Key{0, 0, c, 0};
    std::uint32_t flags = (k->shifted == c && k->plain != c) ? shift_pressed : 0;
    return Key{k->virtual_key, k->scan_code, c, flags};
}

// A C0 control byte or DEL, as the key that sends it.
Key control_key(std::uint8_t b, std::uint8_t erase_byte) {
    if (b == 0x08 || b == 0x7F) {
        // The terminal's erase byte is Backspace; the other one of the pair
        // is what the terminal sends for Ctrl+Backspace.
        bool is_erase = erase_byte == 0x08 ? b == 0x08 : b == 0x7F;
        if (is_erase) return backspace_key;
        return Key{0x08, 0x0E, 0x7F, left_ctrl_pressed};
    }
    switch (b) {
        case 0x09:
            return tab_key;
        case 0x0D:
            return enter_key;
        case 0x0A:
            return Key{0x0D, 0x1C, 10, left_ctrl_pressed};
        case esc:
            return escape_key;
        case 0x00:
            return Key{'2', 0x03, 0, left_ctrl_pressed};
        case 0x1C:
            return Key{0xDC, 0x2B, 28, left_ctrl_pressed};
        case 0x1D:
            return Key{0xDD, 0x1B, 29, left_ctrl_pressed};
        case 0x1E:
            return Key{'6', 0x07, 30, left_ctrl_pressed};
        case 0x1F:
            return Key{0xBD, 0x0C, 31, left_ctrl_pressed};
        default:
            break;
    }
    const LayoutKey* letter = find_layout_key(static_cast<std::uint8_t>('a' + b - 1));
    return Key{letter->virtual_key, letter->scan_code, b, left_ctrl_pressed};
}

// xterm modifier parameter: m-1 holds Shift 1, Alt 2, Ctrl 4 (Meta 8 and the
// higher bits are ignored). A missing or out-of-range value means none.
std::uint32_t xterm_modifiers(int m) {
    if (m < 2) return 0;
    std::uint32_t flags = 0;
    int bits = m - 1;
    if (bits & 1) flags |= shift_pressed;
    if (bits & 2) flags |= left_alt_pressed;
    if (bits & 4) flags |= left_ctrl_pressed;
    return flags;
}

// --- Units of input ------------------------------------------------------------

enum class Reply { none, kitty_flags, device_attributes };

// What one unit of input turned out to be.
struct Unit {
    bool complete = false;   // false: more bytes are needed
    std::size_t length = 0;  // bytes consumed when complete
    bool has_key = false;
    Key key{};
    bool release_only = false;  // a reported key release
    bool verbatim = false;      // a whole event record: key_down and repeat as sent
    bool verbatim_down = false;
    std::uint16_t verbatim_repeat = 1;
    Reply reply = Reply::none;
};

Unit need_more() { return Unit{}; }

Unit dropped(std::size_t length) {
    Unit u;
    u.complete = true;
    u.length = length;
    return u;
}

Unit key_unit(std::size_t length, Key key) {
    Unit u = dropped(length);
    u.has_key = true;
    u.key = key;
    return u;
}

Key with_flags(Key key, std::uint32_t flags) {
    key.flags |= flags;
    return key;
}

// One UTF-8 character; invalid bytes are dropped one at a time.
Unit parse_utf8(const std::uint8_t* p, std::size_t n) {
    std::uint8_t lead = p[0];
    std::size_t length;
    std::uint32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return dropped(1);
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= n) return need_more();
        std::uint8_t b = p[k];
        // The second byte's range also rules out overlong forms, surrogates
        // and code points beyond U+10FFFF.
        std::uint8_t low = 0x80, high = 0xBF;
        if (k == 1) {
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        if (b < low || b > high) return dropped(1);
        c = (c << 6) | (b & 0x3F);
    }
    return key_unit(length, character_key(code_page_byte(c)));
}

// A unit that does not start with ESC.
Unit parse_plain(const std::uint8_t* p, std::size_t n, std::uint8_t erase_byte) {
    std::uint8_t b = p[0];
    if (b < 0x20 || b == 0x7F) return key_unit(1, control_key(b, erase_byte));
    if (b < 0x80) return key_unit(1, character_key(b));
    return parse_utf8(p, n);
}

// A key given by a Unicode code point with kitty / modifyOtherKeys modifiers.
// Characters come out as a Windows console reports them: Shift picks the
// shifted character, Ctrl the control code where there is one (else none).
bool text_key(std::uint32_t code, std::uint32_t mods, Key* key) {
    switch (code) {
        case 27:
            *key = with_flags(escape_key, mods);
            return true;
        case 13:
            *key = with_flags(enter_key, mods);
            return true;
        case 9:
            *key = with_flags(tab_key, mods);
            return true;
        case 8:
        case 127:
            *key = with_flags(backspace_key, mods);
            return true;
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) {
        std::uint8_t c = static_cast<std::uint8_t>(code);
        const LayoutKey* k = find_layout_key(c);
        if (k != nullptr && (mods & shift_pressed)) c = static_cast<std::uint8_t>(k->shifted);
        Key result = character_key(c);
        result.flags |= mods;
        if (mods & left_ctrl_pressed) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<std::uint8_t>(c - 'a' + 1);
            else if (c >= '@' && c <= '_')
                c = static_cast<std::uint8_t>(c - '@');
            else if (c == '2')
                c = 0;
            else if (c == '6')
                c = 30;
            else if (c == '-')
                c = 31;
            else
                c = 0;
            result.character = c;
        }
        *key = result;
        return true;
    }
    if (code >= 0x80 && (code < 0xE000 || code > 0xF8FF) && code <= 0x10FFFF) {
        *key = with_flags(character_key(code_page_byte(code)), mods);
        return true;
    }
    // kitty's functional keys (Private Use Area).
    if (code >= 57399 && code <= 57408) {
        *key = with_flags(keypad_digit_key(static_cast<int>(code - 57399)), mods);
        return true;
    }
    if (code >= 57376 && code <= 57387) {  // F13..F24
        *key = with_flags(function_key(static_cast<int>(code - 57376 + 13)), mods);
        return true;
    }
    Key found;
    switch (code) {
        case 57409:
            found = keypad_decimal_key;
            break;
        case 57410:
            found = keypad_divide_key;
            break;
        case 57411:
            found = keypad_multiply_key;
            break;
        case 57412:
            found = keypad_subtract_key;
            break;
        case 57413:
            found = keypad_add_key;
            break;
        case 57414:
            found = keypad_enter_key;
            break;
        // Keypad cursor keys (Num Lock off): same virtual keys as the
        // separate block, but not enhanced.
        case 57417:
            found = Key{0x25, 0x4B, 0, 0};
            break;
        case 57418:
            found = Key{0x27, 0x4D, 0, 0};
            break;
        case 57419:
            found = Key{0x26, 0x48, 0, 0};
            break;
        case 57420:
            found = Key{0x28, 0x50, 0, 0};
            break;
        case 57421:
            found = Key{0x21, 0x49, 0, 0};
            break;
        case 57422:
            found = Key{0x22, 0x51, 0, 0};
            break;
        case 57423:
            found = Key{0x24, 0x47, 0, 0};
            break;
        case 57424:
            found = Key{0x23, 0x4F, 0, 0};
            break;
        case 57425:
            found = Key{0x2D, 0x52, 0, 0};
            break;
        case 57426:
            found = Key{0x2E, 0x53, 0, 0};
            break;
        case 57427:
            found = clear_key;
            break;
        default:
            return false;  // modifiers, media keys, lock keys...
    }
    *key = with_flags(found, mods);
    return true;
}

// The keys of CSI n ~ (also rxvt's CSI n $, ^, @).
bool tilde_key(int n, Key* key) {
    switch (n) {
        case 1:
        case 7:
            *key = home_key;
            return true;
        case 2:
            *key = insert_key;
            return true;
        case 3:
            *key = delete_key;
            return true;
        case 4:
        case 8:
            *key = end_key;
            return true;
        case 5:
            *key = page_up_key;
            return true;
        case 6:
            *key = page_down_key;
            return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            *key = function_key(n - 10);
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            *key = function_key(n - 11);
            return true;
        case 23:
        case 24:
            *key = function_key(n - 12);
            return true;
        default:
            return false;
    }
}

// The keys of CSI X / SS3 X by final letter.
bool letter_key(std::uint8_t final_byte, Key* key) {
    switch (final_byte) {
        case 'A':
            *key = up_key;
            return true;
        case 'B':
            *key = down_key;
            return true;
        case 'C':
            *key = right_key;
            return true;
        case 'D':
            *key = left_key;
            return true;
        case 'H':
            *key = home_key;
            return true;
        case 'F':
            *key = end_key;
            return true;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            *key = function_key(final_byte - 'P' + 1);
            return true;
        case 'E':
            *key = clear_key;
            return true;
        default:
            return false;
    }
}

// rxvt's modified arrows: CSI a-d (Shift), SS3 a-d (Ctrl).
bool rxvt_arrow_key(std::uint8_t final_byte, std::uint32_t flags, Key* key) {
    switch (final_byte) {
        case 'a':
            *key = with_flags(up_key, flags);
            return true;
        case 'b':
            *key = with_flags(down_key, flags);
            return true;
        case 'c':
            *key = with_flags(right_key, flags);
            return true;
        case 'd':
            *key = with_flags(left_key, flags);
            return true;
        default:
            return false;
    }
}

// Parameters of a control sequence: up to 8 parameters of up to 4
// colon-separated parts each; -1 is "not given".
struct Params {
    static constexpr int max_params = 8;
    static constexpr int max_parts = 4;
    int value[max_params][max_parts];
    int count = 1;

    Params() {
        for (auto& param : value) {
            for (int& part : param) part = -1;
        }
    }
    int get(int index, int fallback) const {
        if (index >= count || value[index][0] <= 0) return fallback;
        return value[index][0];
    }
    int part(int index, int sub, int fallback) const {
        if (index >= count || value[index][sub] <= 0) return fallback;
        return value[index][sub];
    }
};

// Sequences longer than this are not keys; they are dropped.
constexpr std::size_t max_sequence = 64;

Unit key_from_csi(std::size_t length, std::uint8_t marker, const Params& params,
                  std::uint8_t final_byte) {
    if (marker == '?') {
        Unit u = dropped(length);
        if (final_byte == 'u') u.reply = Reply::kitty_flags;
        if (final_byte == 'c') u.reply = Reply::device_attributes;
        return u;
    }
    if (marker != 0) return dropped(length);

    Key key;
    int first = params.get(0, 1);
    int mods = params.get(1, 1);
    bool release = params.part(1, 1, 1) == 3;
    if (letter_key(final_byte, &key) || final_byte == 'G') {
        if (final_byte == 'G') key = clear_key;
        // Anything but "1" before the modifier is a report (cursor position)
        // or a malformed key: not a key.
        if (first != 1 || params.count > 2) return dropped(length);
        Unit u = key_unit(length, with_flags(key, xterm_modifiers(mods)));
        u.release_only = release;
        return u;
    }
    if (final_byte == 'Z') {
        return key_unit(length, with_flags(tab_key, shift_pressed | xterm_modifiers(mods)));
    }
    if (rxvt_arrow_key(final_byte, shift_pressed, &key)) {
        if (params.value[0][0] != -1) return dropped(length);
        return key_unit(length, key);
    }
    if (final_byte == '~') {
        if (first == 27 && params.count >= 3) {  // modifyOtherKeys
            if (!text_key(static_cast<std::uint32_t>(params.get(2, 0)), xterm_modifiers(mods),
                          &key))
                return dropped(length);
            return key_unit(length, key);
        }
        if (!tilde_key(params.get(0, 0), &key)) return dropped(length);
        // A modifier counts only as the second of exactly two parameters.
        std::uint32_t flags = params.count == 2 ? xterm_modifiers(mods) : 0;
        Unit u = key_unit(length, with_flags(key, flags));
        u.release_only = release && params.count == 2;
        return u;
    }
    if (final_byte == '$' || final_byte == '^' || final_byte == '@') {  // rxvt
        if (params.count != 1 || !tilde_key(params.get(0, 0), &key)) return dropped(length);
        std::uint32_t flags = final_byte == '$'   ? shift_pressed
                              : final_byte == '^' ? left_ctrl_pressed
                                                  : left_ctrl_pressed | shift_pressed;
        return key_unit(length, with_flags(key, flags));
    }
    if (final_byte == 'u') {  // kitty
        std::uint32_t flags = xterm_modifiers(mods);
        int lock_bits = mods - 1;
        if (mods > 1 && (lock_bits & 64)) flags |= capslock_on;
        if (mods > 1 && (lock_bits & 128)) flags |= numlock_on;
        if (!text_key(static_cast<std::uint32_t>(params.get(0, 0)), flags, &key))
            return dropped(length);
        Unit u = key_unit(length, key);
        u.release_only = release;
        return u;
    }
    if (final_byte == '_') {  // win32-input-mode: one whole record
        auto field = [&](int i, int fallback) {
            return i < params.count && params.value[i][0] >= 0 ? params.value[i][0] : fallback;
        };
        std::uint32_t unicode = static_cast<std::uint32_t>(field(2, 0));
        Key record{static_cast<std::uint16_t>(field(0, 0)), static_cast<std::uint16_t>(field(1, 0)),
                   code_page_byte(unicode), static_cast<std::uint32_t>(field(4, 0))};
        if (unicode == 0) record.character = 0;
        Unit u = key_unit(length, record);
        u.verbatim = true;
        u.verbatim_down = field(3, 0) != 0;
        u.verbatim_repeat = static_cast<std::uint16_t>(field(5, 1));
        return u;
    }
    return dropped(length);
}

// ESC [ ... : p[0] is ESC, p[1] is '['.
Unit parse_csi(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 2;
    if (i >= n) return need_more();
    if (p[i] == '[') {  // Linux console F1-F5: ESC [ [ A-E
        if (i + 1 >= n) return need_more();
        std::uint8_t c = p[i + 1];
        if (c >= 'A' && c <= 'E') return key_unit(i + 2, function_key(c - 'A' + 1));
        if (c < 0x20 || c >= 0x7F) return dropped(i + 1);
        return dropped(i + 2);
    }
    std::uint8_t marker = 0;
    if (p[i] >= '<' && p[i] <= '?') marker = p[i++];
    Params params;
    int part = 0;
    bool malformed = false;
    bool has_intermediate = false;
    for (; i < n; ++i) {
        std::uint8_t b = p[i];
        if (i >= max_sequence) return dropped(i);
        if (b >= '0' && b <= '9') {
            int index = params.count - 1;
            if (index < Params::max_params && part < Params::max_parts) {
                int& v = params.value[index][part];
                if (v < 0) v = 0;
                if (v < 10000000) v = v * 10 + (b - '0');
            }
        } else if (b == ';') {
            ++params.count;
            part = 0;
        } else if (b == ':') {
            ++part;
        } else if (b >= 0x3C && b <= 0x3F) {
            malformed = true;  // a private marker in the middle
        } else if (b >= 0x20 && b <= 0x2F) {
            // rxvt ends Shift+key with '$', which is an intermediate byte
            // by the grammar; no other key sequence has intermediates.
            if (b == '$' && marker == 0 && !has_intermediate) {
                if (malformed) return dropped(i + 1);
                return key_from_csi(i + 1, marker, params, b);
            }
            has_intermediate = true;
        } else if (b >= 0x40 && b <= 0x7E) {
            if (malformed || has_intermediate || params.count > Params::max_params)
                return dropped(i + 1);
            return key_from_csi(i + 1, marker, params, b);
        } else {
            // A control byte, ESC or non-ASCII byte cuts the sequence short:
            // drop what came before and decode that byte afresh.
            return dropped(i);
        }
    }
    return need_more();
}

// ESC O ...: p[0] is ESC, p[1] is 'O'.
Unit parse_ss3(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 2;
    int modifier = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9' && i < 5; ++i)
        modifier = modifier * 10 + (p[i] - '0');
    if (i >= n) return need_more();
    std::uint8_t b = p[i];
    std::uint32_t flags = xterm_modifiers(modifier);
    Key key;
    bool found = true;
    if (letter_key(b, &key)) {
    } else if (b == 'M') {
        key = keypad_enter_key;
    } else if (b == 'I') {
        key = tab_key;
    } else if (b == 'j') {
        key = keypad_multiply_key;
    } else if (b == 'k') {
        key = keypad_add_key;
    } else if (b == 'm') {
        key = keypad_subtract_key;
    } else if (b == 'n') {
        key = keypad_decimal_key;
    } else if (b == 'o') {
        key = keypad_divide_key;
    } else if (b >= 'p' && b <= 'y') {
        key = keypad_digit_key(b - 'p');
    } else if (rxvt_arrow_key(b, left_ctrl_pressed, &key)) {
    } else {
        found = false;
    }
    if (found) return key_unit(i + 1, with_flags(key, flags));
    if (i == 2) {
        // Not SS3 after all: ESC O is Alt+Shift+O; the byte after it is
        // decoded afresh.
        return key_unit(2, with_flags(character_key('O'), left_alt_pressed));
    }
    if (b < 0x20 || b >= 0x7F) return dropped(i);
    return dropped(i + 1);
}

Unit parse_unit(const std::uint8_t* p, std::size_t n, std::uint8_t erase_byte) {
    if (p[0] != esc) return parse_plain(p, n, erase_byte);
    if (n == 1) return need_more();
    std::uint8_t second = p[1];
    if (second == '[') return parse_csi(p, n);
    if (second == 'O') return parse_ss3(p, n);
    if (second == esc) {
        if (n == 2) return need_more();
        if (p[2] == '[' || p[2] == 'O') {
            // ESC + a whole sequence: that key with Alt (rxvt, PuTTY).
            Unit inner = parse_unit(p + 1, n - 1, erase_byte);
            if (!inner.complete) return inner;
            inner.length += 1;
            inner.key.flags |= left_alt_pressed;
            return inner;
        }
        return key_unit(2, with_flags(escape_key, left_alt_pressed));
    }
    Unit inner = parse_plain(p + 1, n - 1, erase_byte);
    if (!inner.complete) return inner;
    inner.length += 1;
    inner.key.flags |= left_alt_pressed;
    return inner;
}

ConsoleEvent key_event_of(const Key& key, bool down) {
    ConsoleEvent e;
    e.type = key_event;
    e.key_down = down;
    e.repeat_count = 1;
    e.virtual_key = key.virtual_key;
    e.scan_code = key.scan_code;
    e.character = key.character;
    e.control_keys = key.flags;
    return e;
}

void emit(const Unit& unit, std::vector<ConsoleEvent>* out) {
    if (!unit.has_key) return;
    if (unit.verbatim) {
        ConsoleEvent e = key_event_of(unit.key, unit.verbatim_down);
        e.repeat_count = unit.verbatim_repeat;
        out->push_back(e);
        return;
    }
    if (!unit.release_only) out->push_back(key_event_of(unit.key, true));
    out->push_back(key_event_of(unit.key, false));
}

}  // namespace

void KeyDecoder::feed(const std::uint8_t* bytes, std::size_t size, std::vector<ConsoleEvent>* out) {
    held_.append(reinterpret_cast<const char*>(bytes), size);
    decode_held(out);
}

void KeyDecoder::decode_held(std::vector<ConsoleEvent>* out) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(held_.data());
    std::size_t pos = 0;
    while (pos < held_.size()) {
        Unit unit = parse_unit(data + pos, held_.size() - pos, erase_byte_);
        if (!unit.complete) break;
        if (unit.reply == Reply::kitty_flags) kitty_reply_seen_ = true;
        if (unit.reply == Reply::device_attributes) device_attributes_seen_ = true;
        emit(unit, out);
        pos += unit.length;
    }
    held_.erase(0, pos);
}

bool KeyDecoder::escape_pending() const {
    std::size_t n = held_.size();
    if (n == 0 || n > 3 || held_[0] != '\x1b') return false;
    if (n == 1) return true;
    char second = held_[1];
    if (n == 2) return second == '[' || second == 'O' || second == '\x1b';
    return second == '\x1b' && (held_[2] == '[' || held_[2] == 'O');
}

void KeyDecoder::expire(std::vector<ConsoleEvent>* out) {
    if (!escape_pending()) return;
    Unit unit;
    if (held_.size() == 1) {
        unit = key_unit(1, escape_key);
    } else if (held_[1] == '\x1b') {
        unit = key_unit(2, with_flags(escape_key, left_alt_pressed));
    } else {
        unit = key_unit(
            2, with_flags(character_key(static_cast<std::uint8_t>(held_[1])), left_alt_pressed));
    }
    emit(unit, out);
    held_.erase(0, unit.length);
    decode_held(out);  // ESC ESC [ leaves a plain "["
}

}  // namespace platform::posix
