// SPDX-License-Identifier: MIT
// A fresh process, as far as the program's logic can tell: the in-memory
// platform and every console variable back at their start values.
#ifndef GOCOMTEST_TESTS_LOGIC_FIXTURE_H
#define GOCOMTEST_TESTS_LOGIC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "cases.h"  // case_name
#include "comlib/comlib.h"
#include "console/console.h"
#include "platform/memory/memory_platform.h"

class LogicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memory = MemoryPlatform{};
        reset_output();
        reset_number_entry();
        reset_keyboard();
        comm = CommLibrary{};
    }

    // Opens the scripted console, as the program does at start.
    static void open_keyboard() { open_console_keyboard(); }
};

// Console events, built the way the console reports them.
inline platform::ConsoleEvent key_press(std::uint8_t character, std::uint16_t scan,
                                        std::uint32_t control_keys = 0) {
    platform::ConsoleEvent event;
    event.type = platform::key_event;
    event.key_down = true;
    event.repeat_count = 1;
    event.scan_code = scan;
    event.character = character;
    event.control_keys = control_keys;
    return event;
}

inline platform::ConsoleEvent key_release(std::uint8_t character, std::uint16_t scan) {
    platform::ConsoleEvent event = key_press(character, scan);
    event.key_down = false;
    return event;
}

inline platform::ConsoleEvent other_event(std::uint16_t type) {
    platform::ConsoleEvent event;
    event.type = type;
    return event;
}

constexpr std::uint16_t escape_scan = 1;
inline platform::ConsoleEvent escape_press() { return key_press(27, escape_scan); }

#endif
