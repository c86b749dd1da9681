// SPDX-License-Identifier: MIT
#include "safe_text.h"

namespace goboard {

namespace {

// The length of the valid UTF-8 sequence at `i` (1 to 4) and its code point,
// or 0 when the bytes there are not one (overlong forms, surrogates and
// values past U+10FFFF included).
std::size_t utf8_at(std::string_view text, std::size_t i, char32_t& code) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    std::size_t length;
    char32_t least;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if (b >= 0xc2 && b <= 0xdf) {
        length = 2, code = b & 0x1fu, least = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3, code = b & 0x0fu, least = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4, code = b & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        std::size_t length = utf8_at(text, i, code);
        if (length == 0) {  // a lone byte: C1 in a Latin-1 terminal when 0x80..0x9f
            unsigned char b = static_cast<unsigned char>(text[i]);
            out += b >= 0x80 && b <= 0x9f ? '?' : text[i];
            ++i;
            continue;
        }
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f)) {
            out += '?';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        std::size_t length = utf8_at(text, i, code);
        if (length == 0) {
            out += "\xef\xbf\xbd";  // U+FFFD REPLACEMENT CHARACTER
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace goboard
