// SPDX-License-Identifier: MIT
// Pending output and put_line. Nothing is visible until it is flushed; a
// failure to write is not reported.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

std::string pending_output;

}  // namespace

void append_piece(const char* text) { pending_output.append(text); }

void append_piece(std::int32_t number) {
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
    pending_output.append(digits, static_cast<std::size_t>(length));
}

void append_piece(std::uint32_t number) {
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
    pending_output.append(digits, static_cast<std::size_t>(length));
}

void flush_output() {
    if (pending_output.empty()) return;
    platform::stdout_write(pending_output.data(), pending_output.size());
    pending_output.clear();
}

void reset_output() { pending_output.clear(); }
