// SPDX-License-Identifier: MIT
// The console input buffer: arrival order, copying by offset without
// removing, and the wait that turns a lone ESC into Escape, on a fake clock.
#include "platform/posix/pure/input_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ConsoleEvent;
using platform::posix::InputBuffer;

// Drives InputBuffer directly with byte strings and millisecond times given by hand, so tick
// stands in for the clock. add_bytes turns bytes into press and release events, escape_deadline
// tells when a held ESC will be decided, and tick decides it. peek copies events from an offset
// without removing them, while pop and remove_from take events out. This helper only turns a
// string into the pointer and length that add_bytes takes.
void add(InputBuffer& buffer, const std::string& bytes, platform::posix::Millis now) {
    buffer.add_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now);
}

// The characters of the key presses in the buffer, oldest first.
std::string pressed(const InputBuffer& buffer) {
    std::string out;
    ConsoleEvent events[64];
    // Copies up to 64 events from the front, and releases are skipped, so each typed key counts
    // once.
    std::size_t n = buffer.peek(0, events, 64);
    for (std::size_t i = 0; i < n; ++i) {
        if (events[i].key_down) out.push_back(static_cast<char>(events[i].character));
    }
    return out;
}

TEST(EscapeWait, ALoneEscapeBecomesEscapeOnceTheWaitHasPassed) {
    InputBuffer buffer;
    add(buffer, "\x1b", 1000);
    EXPECT_EQ(buffer.escape_deadline(), 1000 + platform::posix::default_escape_wait);
    // Still before the deadline, so ESC is held and nothing is queued; the next tick is expected
    // to reach it.
    buffer.tick(1024);
    EXPECT_TRUE(buffer.empty());
    buffer.tick(1025);
    EXPECT_EQ(pressed(buffer), "\x1b");
    // -1 means no ESC is waiting any more.
    EXPECT_EQ(buffer.escape_deadline(), -1);
}

TEST(EscapeWait, BytesWithinTheWaitMakeASequence) {
    InputBuffer buffer;
    add(buffer, "\x1b", 1000);
    add(buffer, "[", 1010);
    // "ESC [" could still be Alt+[: the wait starts again from the last byte.
    EXPECT_EQ(buffer.escape_deadline(), 1010 + platform::posix::default_escape_wait);
    add(buffer, "A", 1020);
    // Far past any deadline, but the sequence was already complete, so the buffer holds just the
    // press and release of the up key.
    buffer.tick(5000);
    ASSERT_EQ(buffer.size(), 2u);
    ConsoleEvent up;
    buffer.peek(0, &up, 1);
    EXPECT_EQ(up.virtual_key, 0x26);
    EXPECT_EQ(up.control_keys, platform::enhanced_key);
}

TEST(EscapeWait, ALongerWaitIsHonoured) {
    InputBuffer buffer;
    buffer.set_escape_wait(platform::posix::kitty_escape_wait);
    add(buffer, "\x1b", 0);
    buffer.tick(platform::posix::kitty_escape_wait - 1);
    EXPECT_TRUE(buffer.empty());
    buffer.tick(platform::posix::kitty_escape_wait);
    EXPECT_EQ(pressed(buffer), "\x1b");
}

TEST(EscapeWait, AnEscapeAfterOtherKeysInOneReadWaitsToo) {
    // The two letters are queued at once, and only the trailing ESC waits for the tick.
    InputBuffer buffer;
    add(buffer, "ab\x1b", 0);
    EXPECT_EQ(pressed(buffer), "ab");
    buffer.tick(100);
    EXPECT_EQ(pressed(buffer), "ab\x1b");
}

TEST(Queue, PeekByOffsetCopiesWithoutRemoving) {
    InputBuffer buffer;
    add(buffer, "abcdef", 0);  // six presses, six releases
    ASSERT_EQ(buffer.size(), 12u);
    ConsoleEvent chunk[4];
    // The twelve events alternate press and release, so offset 10 is the press of f and only
    // offsets 10 and 11 remain. Offset 12 is the end and copies nothing.
    EXPECT_EQ(buffer.peek(10, chunk, 4), 2u);
    EXPECT_EQ(chunk[0].character, 'f');
    EXPECT_EQ(buffer.peek(12, chunk, 4), 0u);
    // Offset 4 is the press of c, the third key.
    EXPECT_EQ(buffer.peek(4, chunk, 4), 4u);
    EXPECT_EQ(chunk[0].character, 'c');
    EXPECT_EQ(buffer.size(), 12u);
    EXPECT_EQ(buffer.pop().character, 'a');
    EXPECT_EQ(buffer.size(), 11u);
}

TEST(Queue, OtherEventsKeepTheirPlace) {
    InputBuffer buffer;
    add(buffer, "a", 0);
    ConsoleEvent window;
    window.type = platform::window_buffer_size_event;
    buffer.add_event(window);
    add(buffer, "b", 0);
    // Removing every key release from offset 0 leaves the press of a, the window event and the
    // press of b, still in arrival order.
    buffer.remove_from(
        0, [](const ConsoleEvent& e) { return e.type == platform::key_event && !e.key_down; });
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.pop().character, 'a');
    EXPECT_EQ(buffer.pop().type, platform::window_buffer_size_event);
    EXPECT_EQ(buffer.pop().character, 'b');
}

}  // namespace
