// SPDX-License-Identifier: MIT
// A record's text turned into UTF-8 from the encoding its CA[] declares, so
// that the reader never meets a two-byte character whose second byte is '\'
// or ']' (Shift_JIS, GBK). With iconv from the C library.
#ifndef GOBOARD_CHARSET_H
#define GOBOARD_CHARSET_H

#include <string>

namespace goboard {

// Converts `text` in place. False with `error` set (one line, without the
// file's name) when the record declares an encoding goboard does not read,
// or holds a byte sequence that is not valid in it: a record read in the
// wrong encoding could show a wrong board.
bool record_to_utf8(std::string& text, std::string& error);

}  // namespace goboard

#endif
