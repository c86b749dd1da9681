// SPDX-License-Identifier: MIT
// An in-memory platform for the logic tests: a scripted console keyboard,
// scripted standard input, captured standard output and a table of fake
// libraries. Every platform call is written to `log`, so a test can check
// the order of what happened; tests may append their own entries too.
#ifndef GOCOMTEST_MEMORY_PLATFORM_H
#define GOCOMTEST_MEMORY_PLATFORM_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct MemoryPlatform {
    // Console keyboard.
    bool console_present = true;                // console_open gives a valid handle
    std::deque<platform::ConsoleEvent> events;  // pending input, oldest first
    std::uint32_t mode = platform::enable_processed_input | platform::enable_line_input |
                         platform::enable_echo_input;
    bool fail_count = false;           // console_count_events fails
    bool fail_peek = false;            // console_peek_events fails
    bool peek_copies_nothing = false;  // console_peek_events succeeds with 0 copied
    bool peek_overreports = false;     // console_peek_events claims one more than asked
    bool fail_read = false;            // console_read_event fails
    bool fail_get_mode = false;
    bool fail_set_mode = false;
    std::uint32_t largest_peek = 0;  // the most events asked for in one peek
    int open_count = 0;
    int close_count = 0;

    // Standard streams: each element of stdin_reads is what one read
    // delivers; once they are used up, reads deliver nothing (end of input).
    std::deque<std::string> stdin_reads;
    int stdin_read_count = 0;
    std::string stdout_text;
    std::vector<std::string> stdout_writes;  // each write, as one piece

    // Libraries: name given to library_load -> exported functions.
    std::map<std::string, std::map<std::string, platform::LibraryFunction>> libraries;
    int loaded_count = 0;  // loads minus unloads

    std::vector<std::string> log;
};

// The one platform the tests drive; reset it with `memory = MemoryPlatform{}`.
extern MemoryPlatform memory;

#endif
