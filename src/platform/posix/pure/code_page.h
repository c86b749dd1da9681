// SPDX-License-Identifier: MIT
// The console's input code page on this platform: code page 437, the OEM
// code page of a US console, which is what a console program on the original
// platform receives by default. Characters typed at the terminal arrive as
// UTF-8 and are delivered to the program as one byte of this code page.
//
// Note for readers of the keyboard poll: two code-page characters share their
// byte with the prefixes of the two-code keys: U+03B1 (alpha) is 0xE0 and
// U+0000 is 0x00. Like the console it stands in for, the layer delivers them
// as they are; the poll returns 0xE0 as a single code.
#ifndef GOCOMTEST_PLATFORM_POSIX_PURE_CODE_PAGE_H
#define GOCOMTEST_PLATFORM_POSIX_PURE_CODE_PAGE_H

#include <cstdint>

namespace platform::posix {

// The byte used for a character that the code page lacks.
constexpr std::uint8_t unmappable_byte = '?';

// The code-page byte of a Unicode code point: ASCII as it is, the upper half
// by table, anything else unmappable_byte.
std::uint8_t code_page_byte(std::uint32_t code_point);

// The Unicode code point of a code-page byte (for echoing typed text).
std::uint32_t code_page_character(std::uint8_t byte);

// Appends the UTF-8 form of a code-page byte to `out` (at most 3 bytes);
// returns the number of bytes written.
int code_page_to_utf8(std::uint8_t byte, char* out);

}  // namespace platform::posix

#endif
