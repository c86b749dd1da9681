// SPDX-License-Identifier: MIT
// The terminal key decoder; see key_decoder.h for the dialects.
//
//   dialect tables         which bytes (or numbers) are which key
//   parse_plain            C0 controls, printable ASCII, UTF-8
//   parse_csi, parse_ss3   escape sequences
//   parse_unit             one unit of input: a key, a reply, or dropped bytes
//   KeyDecoder             holding, feeding, expiring
// What each key is (virtual key, scan code, character) is in key_identities.h.
#include "platform/posix/pure/key_decoder.h"

#include "platform/posix/pure/code_page.h"
#include "platform/posix/pure/key_identities.h"

namespace platform::posix {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint32_t ctrl = left_ctrl_pressed;

// --- Dialect tables ------------------------------------------------------------
// A key that a terminal sends in a form parsed below is one row here, and one
// row in the decoder's tests.

// A code (a byte, a final byte or a number) and the key it stands for.
struct KeyRow {
    std::uint32_t code;
    Key key;
};

template <std::size_t N>
const Key* find_key(const KeyRow (&table)[N], std::uint32_t code) {
    for (const KeyRow& row : table) {
        if (row.code == code) return &row.key;
    }
    return nullptr;
}

// C0 controls that are not Ctrl+letter; the erase pair (0x08, 0x7F) depends
// on the terminal and is decided in control_key().
constexpr KeyRow control_keys[] = {
    {0x09, keys::tab},
    {0x0D, keys::enter},
    {0x0A, {0x0D, 0x1C, 10, ctrl}},  // LF: Ctrl+Enter
    {esc, keys::escape},
    {0x00, {'2', 0x03, 0, ctrl}},    // Ctrl+2
    {0x1C, {0xDC, 0x2B, 28, ctrl}},  // Ctrl+backslash
    {0x1D, {0xDD, 0x1B, 29, ctrl}},  // Ctrl+]
    {0x1E, {'6', 0x07, 30, ctrl}},   // Ctrl+6
    {0x1F, {0xBD, 0x0C, 31, ctrl}},  // Ctrl+-
};

// CSI X and SS3 X by final byte (CSI 1;m X and SS3 m X with modifiers).
constexpr KeyRow letter_keys[] = {
    {'A', keys::up},          {'B', keys::down},         {'C', keys::right},
    {'D', keys::left},        {'H', keys::home},         {'F', keys::end},
    {'P', keys::function(1)}, {'Q', keys::function(2)},  {'R', keys::function(3)},
    {'S', keys::function(4)}, {'E', keys::keypad_clear},
};

// CSI n ~ by n (also rxvt's CSI n $, ^ and @).
constexpr KeyRow tilde_keys[] = {
    {1, keys::home},          {7, keys::home},          {2, keys::insert},
    {3, keys::del},           {4, keys::end},           {8, keys::end},
    {5, keys::page_up},       {6, keys::page_down},     {11, keys::function(1)},
    {12, keys::function(2)},  {13, keys::function(3)},  {14, keys::function(4)},
    {15, keys::function(5)},  {17, keys::function(6)},  {18, keys::function(7)},
    {19, keys::function(8)},  {20, keys::function(9)},  {21, keys::function(10)},
    {23, keys::function(11)}, {24, keys::function(12)},
};

// ESC [ [ X, the Linux console's F1-F5, by final byte.
constexpr KeyRow linux_console_keys[] = {
    {'A', keys::function(1)}, {'B', keys::function(2)}, {'C', keys::function(3)},
    {'D', keys::function(4)}, {'E', keys::function(5)},
};

// rxvt's modified arrows by final byte: CSI a-d with Shift, SS3 a-d with Ctrl.
constexpr KeyRow rxvt_arrow_keys[] = {
    {'a', keys::up},
    {'b', keys::down},
    {'c', keys::right},
    {'d', keys::left},
};

// SS3 X of the application keypad by final byte.
constexpr KeyRow ss3_keypad_keys[] = {
    {'M', keys::keypad_enter},    {'I', keys::tab},
    {'j', keys::keypad_multiply}, {'k', keys::keypad_add},
    {'m', keys::keypad_subtract}, {'n', keys::keypad_decimal},
    {'o', keys::keypad_divide},   {'p', keys::keypad_digit(0)},
    {'q', keys::keypad_digit(1)}, {'r', keys::keypad_digit(2)},
    {'s', keys::keypad_digit(3)}, {'t', keys::keypad_digit(4)},
    {'u', keys::keypad_digit(5)}, {'v', keys::keypad_digit(6)},
    {'w', keys::keypad_digit(7)}, {'x', keys::keypad_digit(8)},
    {'y', keys::keypad_digit(9)},
};

// Keys given by a C0 code point (kitty, modifyOtherKeys).
constexpr KeyRow code_point_control_keys[] = {
    {27, keys::escape},   {13, keys::enter},      {9, keys::tab},
    {8, keys::backspace}, {127, keys::backspace},
};

// kitty's functional keys in the Private Use Area, other than the keypad
// digits (57399-57408) and F13-F24 (57376-57387), which are ranges.
constexpr KeyRow kitty_keys[] = {
    {57409, keys::keypad_decimal},  {57410, keys::keypad_divide},  {57411, keys::keypad_multiply},
    {57412, keys::keypad_subtract}, {57413, keys::keypad_add},     {57414, keys::keypad_enter},
    {57417, keys::keypad_left},     {57418, keys::keypad_right},   {57419, keys::keypad_up},
    {57420, keys::keypad_down},     {57421, keys::keypad_page_up}, {57422, keys::keypad_page_down},
    {57423, keys::keypad_home},     {57424, keys::keypad_end},     {57425, keys::keypad_insert},
    {57426, keys::keypad_delete},   {57427, keys::keypad_clear},
};

// Looks `code` up in `table`; the key found, with `flags` added, goes to `key`.
template <std::size_t N>
bool table_key(const KeyRow (&table)[N], std::uint32_t code, std::uint32_t flags, Key* key) {
    const Key* found = find_key(table, code);
    if (found == nullptr) return false;
    *key = with_flags(*found, flags);
    return true;
}

// --- Keys ------------------------------------------------------------------------

// A C0 control byte or DEL, as the key that sends it.
Key control_key(std::uint8_t b, std::uint8_t erase_byte) {
    if (b == 0x08 || b == 0x7F) {
        // The terminal's erase byte is Backspace; the other one of the pair
        // is what the terminal sends for Ctrl+Backspace.
        bool is_erase = erase_byte == 0x08 ? b == 0x08 : b == 0x7F;
        if (is_erase) return keys::backspace;
        return Key{0x08, 0x0E, 0x7F, ctrl};
    }
    if (const Key* key = find_key(control_keys, b)) return *key;
    const LayoutKey* letter = find_layout_key(static_cast<std::uint8_t>('a' + b - 1));
    return Key{letter->virtual_key, letter->scan_code, b, ctrl};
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
    if (table_key(code_point_control_keys, code, mods, key)) return true;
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
        *key = with_flags(keys::keypad_digit(static_cast<int>(code - 57399)), mods);
        return true;
    }
    if (code >= 57376 && code <= 57387) {  // F13..F24
        *key = with_flags(keys::function(static_cast<int>(code - 57376 + 13)), mods);
        return true;
    }
    return table_key(kitty_keys, code, mods, key);  // else modifiers, media keys, lock keys...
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
    if (table_key(letter_keys, final_byte, 0, &key) || final_byte == 'G') {
        if (final_byte == 'G') key = keys::keypad_clear;
        // Anything but "1" before the modifier is a report (cursor position)
        // or a malformed key: not a key.
        if (first != 1 || params.count > 2) return dropped(length);
        Unit u = key_unit(length, with_flags(key, xterm_modifiers(mods)));
        u.release_only = release;
        return u;
    }
    if (final_byte == 'Z') {
        return key_unit(length, with_flags(keys::tab, shift_pressed | xterm_modifiers(mods)));
    }
    if (table_key(rxvt_arrow_keys, final_byte, shift_pressed, &key)) {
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
        if (!table_key(tilde_keys, static_cast<std::uint32_t>(params.get(0, 0)), 0, &key))
            return dropped(length);
        // A modifier counts only as the second of exactly two parameters.
        std::uint32_t flags = params.count == 2 ? xterm_modifiers(mods) : 0;
        Unit u = key_unit(length, with_flags(key, flags));
        u.release_only = release && params.count == 2;
        return u;
    }
    if (final_byte == '$' || final_byte == '^' || final_byte == '@') {  // rxvt
        if (params.count != 1 ||
            !table_key(tilde_keys, static_cast<std::uint32_t>(params.get(0, 0)), 0, &key))
            return dropped(length);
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
        if (const Key* key = find_key(linux_console_keys, c)) return key_unit(i + 2, *key);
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
    if (table_key(letter_keys, b, flags, &key) || table_key(ss3_keypad_keys, b, flags, &key) ||
        table_key(rxvt_arrow_keys, b, ctrl | flags, &key))
        return key_unit(i + 1, key);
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
        return key_unit(2, with_flags(keys::escape, left_alt_pressed));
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
        unit = key_unit(1, keys::escape);
    } else if (held_[1] == '\x1b') {
        unit = key_unit(2, with_flags(keys::escape, left_alt_pressed));
    } else {
        unit = key_unit(
            2, with_flags(character_key(static_cast<std::uint8_t>(held_[1])), left_alt_pressed));
    }
    emit(unit, out);
    held_.erase(0, unit.length);
    decode_held(out);  // ESC ESC [ leaves a plain "["
}

}  // namespace platform::posix
