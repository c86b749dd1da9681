// SPDX-License-Identifier: MIT
// Text from outside (file names, record values) made safe for where it goes:
// a terminal must not receive control bytes it would act on, and XML must
// hold valid UTF-8. Pure.
#ifndef GOBOARD_SAFE_TEXT_H
#define GOBOARD_SAFE_TEXT_H

#include <string>
#include <string_view>

namespace goboard {

// `text` with every control character (C0, DEL, and C1 whether written as
// UTF-8 or as a single byte) replaced by '?', so a file name cannot move the
// cursor or change colours. Other bytes pass unchanged: a Latin-1 name shows
// as the terminal's locale shows it.
std::string terminal_safe(std::string_view text);

// `text` as valid UTF-8: every byte that does not start a valid sequence is
// replaced by U+FFFD. Control characters are not touched.
std::string valid_utf8(std::string_view text);

}  // namespace goboard

#endif
