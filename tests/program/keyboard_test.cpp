// SPDX-License-Identifier: MIT
// The keyboard poll against a scripted console: which events are keystrokes,
// the codes they give, the held-back second code, the input mode, failures of
// the console and long backlogs.
#include <ostream>
#include <string>
#include <vector>

#include "logic_fixture.h"

namespace {

using platform::enhanced_key;
using platform::left_alt_pressed;
using platform::left_ctrl_pressed;
using platform::right_alt_pressed;
using platform::right_ctrl_pressed;
using platform::shift_pressed;

// Each test starts from the fresh platform and console state that LogicTest gives and then opens
// the keyboard, so key_waiting and read_key work against memory.events from the first line of a
// test.
class Keyboard : public LogicTest {
  protected:
    void SetUp() override {
        LogicTest::SetUp();
        // Opening must follow the reset in LogicTest::SetUp, which replaces the platform and
        // clears the keyboard state that opening sets up.
        open_keyboard();
    }
    // The codes read_key gives until nothing is held and the console is empty.
    std::vector<int> drain() {
        // key_waiting also reports a held second code, so for F1 this loop gives 0 and then 59
        // before it stops.
        std::vector<int> codes;
        while (key_waiting()) codes.push_back(read_key());
        return codes;
    }
    // Counts every platform call in the log except writes to standard output, so a test can show
    // that the keyboard made no console call even while prompts or lines were written.
    std::size_t console_calls() const {
        std::size_t n = 0;
        for (const std::string& entry : memory.log) n += entry != "stdout_write";
        return n;
    }
};

struct KeyCase {
    const char* name;
    platform::ConsoleEvent event;
    std::vector<int> codes;  // what successive read_key calls give
};

// Test names and failure messages show the case by its name.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCodes : public Keyboard, public ::testing::WithParamInterface<KeyCase> {};

// One event is queued, and afterwards the queue must be empty, since read_key takes the event it
// reports.
TEST_P(KeyCodes, GivesTheCodesOfTheKey) {
    memory.events.push_back(GetParam().event);
    EXPECT_EQ(drain(), GetParam().codes);
    EXPECT_TRUE(memory.events.empty());
}

// The expected codes follow the tables: a function key gives 0 and a code from its column, for
// example F1 (scan 59) gives 0, 59 plain and 0, 84 with Shift; F11, F12 and the cursor block
// (enhanced_key set) begin with 224 instead, while the same scan code from the keypad begins with
// 0.
const KeyCase key_cases[] = {
    {"Escape", key_press(27, 1), {27}},
    {"Letter", key_press('a', 30), {'a'}},
    {"HighCharacterIsUnsigned", key_press(200, 0), {200}},
    {"CtrlC", key_press(3, 46, left_ctrl_pressed), {3}},
    {"F1", key_press(0, 59), {0, 59}},
    {"ShiftF1", key_press(0, 59, shift_pressed), {0, 84}},
    {"CtrlF10", key_press(0, 68, right_ctrl_pressed), {0, 103}},
    {"AltAndCtrlTakeTheAltColumn",
     key_press(0, 59, left_alt_pressed | left_ctrl_pressed),
     {0, 104}},
    {"F11", key_press(0, 87), {224, 133}},
    {"F12", key_press(0, 88), {224, 134}},
    {"CursorBlockUp", key_press(0, 72, enhanced_key), {224, 72}},
    {"KeypadUp", key_press(0, 72), {0, 72}},
    {"CtrlCursorBlockPgUp", key_press(0, 73, enhanced_key | left_ctrl_pressed), {224, 134}},
    {"CtrlKeypadPgUp", key_press(0, 73, left_ctrl_pressed), {0, 132}},
    {"AltCursorBlockUp", key_press(0, 72, enhanced_key | right_alt_pressed), {0, 152}},
    {"AltQ", key_press(0, 16, left_alt_pressed), {0, 16}},
    {"ShiftTab", key_press(0, 15, shift_pressed), {0, 15}},
    {"AltRightBracketGivesEscapeSecond", key_press(0, 27, left_alt_pressed), {0, 27}},
    {"RepeatCountGivesOneCode",
     [] {
         // key_press always sets a repeat count of 1, so the case raises it here to show that a
         // repeated key still gives a single code.
         platform::ConsoleEvent e = key_press('z', 44);
         e.repeat_count = 5;
         return e;
     }(),
     {'z'}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyCodes, ::testing::ValuesIn(key_cases), case_name<KeyCase>);

struct NoKeystrokeCase {
    const char* name;
    platform::ConsoleEvent event;
};

// Test names and failure messages show the case by its name.
void PrintTo(const NoKeystrokeCase& c, std::ostream* os) { *os << c.name; }

class NoKeystroke : public Keyboard, public ::testing::WithParamInterface<NoKeystrokeCase> {};

// key_waiting only peeks, so an event that is no keystroke is passed over without being removed,
// and it stays until a read_key takes the key behind it.
TEST_P(NoKeystroke, IsPassedOverAndLeftPending) {
    memory.events.push_back(GetParam().event);
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_EQ(memory.events.size(), 1u);
    // A letter behind it is found, and read_key discards what stands ahead.
    memory.events.push_back(key_press('k', 37));
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 'k');
    EXPECT_TRUE(memory.events.empty());
}

// Modifier keys alone, Caps Lock, a plain key without a character, a scan code past the table and
// an enhanced key with no row all give no code.
const NoKeystrokeCase no_keystroke_cases[] = {
    {"KeyRelease", key_release(27, 1)},
    {"Mouse", other_event(platform::mouse_event)},
    {"WindowSize", other_event(platform::window_buffer_size_event)},
    {"Focus", other_event(platform::focus_event)},
    {"LoneShift", key_press(0, 42, shift_pressed)},
    {"LoneCtrl", key_press(0, 29, left_ctrl_pressed)},
    {"CapsLock", key_press(0, 58)},
    {"PlainLetterWithoutCharacter", key_press(0, 16)},
    {"ScanCodeAboveTheTable", key_press(0, 100)},
    {"EnhancedKeyWithoutRow", key_press(0, 55, enhanced_key)},  // Print Screen
    {"EscapeWithoutCharacter", key_press(0, 1)},
};

INSTANTIATE_TEST_SUITE_P(Events, NoKeystroke, ::testing::ValuesIn(no_keystroke_cases),
                         case_name<NoKeystrokeCase>);

// After read_key gives the 0 of F1, its 59 is held inside the keyboard code; the next key_waiting
// and read_key answer from it without a console call, and then nothing is waiting.
TEST_F(Keyboard, HeldCodeIsAnsweredWithoutAskingTheConsole) {
    memory.events.push_back(key_press(0, 59));
    ASSERT_EQ(key_waiting(), 1);
    ASSERT_EQ(read_key(), 0);
    std::size_t calls = console_calls();
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 59);
    EXPECT_EQ(console_calls(), calls);
    EXPECT_EQ(key_waiting(), 0);
}

// prompt_int reads standard input, not the console, so the 27 held back from Alt with scan 27 is
// still given after the number is entered.
TEST_F(Keyboard, HeldCodeSurvivesNumberEntry) {
    memory.events.push_back(key_press(0, 27, left_alt_pressed));
    memory.stdin_reads = {"16\n"};
    ASSERT_EQ(read_key(), 0);
    std::int32_t value = 0;
    prompt_int(" x= ", &value);
    EXPECT_EQ(value, 16);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 27);
}

// read_key removes events only up to the keystroke it reports, so the release behind the 'a' stays
// for the next call, which passes over it.
TEST_F(Keyboard, OneCodePerReadInABurst) {
    memory.events = {key_press('a', 30), key_release('a', 30), key_press(0, 59),
                     key_press('b', 48)};
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(memory.events.size(), 3u);  // the release and the rest stay
    EXPECT_EQ(drain(), (std::vector<int>{0, 59, 'b'}));
}

// The log tail shows the order: the mode is read, set to zero for the read, then set back to the
// value that was read.
TEST_F(Keyboard, ModeIsZeroForTheReadAndRestoredAfter) {
    memory.mode = platform::enable_line_input | platform::enable_echo_input;
    memory.events.push_back(escape_press());
    EXPECT_EQ(read_key(), 27);
    EXPECT_EQ(memory.mode, platform::enable_line_input | platform::enable_echo_input);
    std::vector<std::string> expected = {"get_mode", "set_mode 0", "read", "set_mode 6"};
    std::vector<std::string> tail(memory.log.end() - 4, memory.log.end());
    EXPECT_EQ(tail, expected);
}

// When the read fails, read_key gives -1 and restores the mode, and the 59 that F1 would leave is
// not held, as held_code being -1 shows.
TEST_F(Keyboard, FailedReadRestoresTheModeAndHoldsNothing) {
    memory.mode = 0x1f7;
    memory.fail_read = true;
    memory.events.push_back(key_press(0, 59));
    EXPECT_EQ(read_key(), -1);
    EXPECT_EQ(memory.mode, 0x1f7u);
    EXPECT_EQ(held_code, -1);
}

// With no events queued, the read delivers nothing and read_key gives -1; the mode afterwards is
// processed, line and echo input.
TEST_F(Keyboard, ReadThatDeliversNothingGivesMinusOne) {
    EXPECT_EQ(read_key(), -1);
    EXPECT_EQ(memory.mode, platform::enable_processed_input | platform::enable_line_input |
                               platform::enable_echo_input);
}

// When the mode cannot be read there is no saved value to restore, and the mode afterwards is
// processed, line and echo input.
TEST_F(Keyboard, UnreadableModeRestoresTheUsualConsoleMode) {
    memory.fail_get_mode = true;
    memory.events.push_back(escape_press());
    EXPECT_EQ(read_key(), 27);
    EXPECT_EQ(memory.mode, platform::enable_processed_input | platform::enable_line_input |
                               platform::enable_echo_input);
}

// A failing set_mode does not stop the read: the Escape is still reported.
TEST_F(Keyboard, FailingSetModeIsNotActedOn) {
    memory.fail_set_mode = true;
    memory.events.push_back(escape_press());
    EXPECT_EQ(read_key(), 27);
}

// fault points at one of the platform's bool failure flags, so one test body can switch on any of
// them.
struct ConsoleFault {
    const char* name;
    bool MemoryPlatform::*fault;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ConsoleFault& c, std::ostream* os) { *os << c.name; }

class ConsoleFaults : public Keyboard, public ::testing::WithParamInterface<ConsoleFault> {};

// With any one of these faults, key_waiting reports no key and leaves the queued Escape in place.
TEST_P(ConsoleFaults, NoKeyIsReportedAndEventsStay) {
    memory.*(GetParam().fault) = true;
    memory.events.push_back(escape_press());
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_EQ(memory.events.size(), 1u);
}

const ConsoleFault console_faults[] = {
    {"CountFails", &MemoryPlatform::fail_count},
    {"PeekFails", &MemoryPlatform::fail_peek},
    {"PeekCopiesNothing", &MemoryPlatform::peek_copies_nothing},
    {"PeekReportsMoreThanAsked", &MemoryPlatform::peek_overreports},
};

INSTANTIATE_TEST_SUITE_P(Faults, ConsoleFaults, ::testing::ValuesIn(console_faults),
                         case_name<ConsoleFault>);

// The keyboard opened by SetUp is reset and the platform replaced with one that has no console
// before opening again; then key_waiting gives 0 and read_key -1, and neither makes a console call
// even though an Escape is queued.
TEST_F(Keyboard, NoConsoleMeansNoKeysAndNoCalls) {
    reset_keyboard();
    memory = MemoryPlatform{};
    memory.console_present = false;
    open_keyboard();
    memory.events.push_back(escape_press());
    std::size_t calls = console_calls();
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_EQ(read_key(), -1);
    EXPECT_EQ(console_calls(), calls);
}

// 100000 mouse events stand ahead of the Escape: key_waiting looks through them in peeks of at
// most 256 events and removes none, and read_key then removes all 100001.
TEST_F(Keyboard, LongBacklogIsWalkedInBoundedChunks) {
    memory.events.assign(100000, other_event(platform::mouse_event));
    EXPECT_EQ(key_waiting(), 0);
    memory.events.push_back(escape_press());
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_LE(memory.largest_peek, 256u);
    EXPECT_EQ(memory.events.size(), 100001u);  // nothing removed
    EXPECT_EQ(read_key(), 27);
    EXPECT_TRUE(memory.events.empty());
}

// --- The tables ---------------------------------------------------------------

TEST(KeyTables, RowsThatShowTheRule) {
    // Reads one cell of normal_key_table as a pair of ints, so it compares with P.
    auto normal = [](int scan, int column) {
        return std::make_pair(int{normal_key_table[scan][column].first},
                              int{normal_key_table[scan][column].second});
    };
    using P = std::pair<int, int>;
    // Scan 59 (F1) gives 0, 59 in the plain column and 0, 104 in the Alt column, the pair the
    // AltAndCtrl case above expects.
    EXPECT_EQ(normal(59, plain_column), P(0, 59));
    EXPECT_EQ(normal(59, alt_column), P(0, 104));
    EXPECT_EQ(normal(68, shift_column), P(0, 93));
    // Scan 87 (F11) keeps 224 as its first code in the Ctrl column too.
    EXPECT_EQ(normal(87, ctrl_column), P(224, 137));
    EXPECT_EQ(normal(15, ctrl_column), P(0, 148));
    // Scan 15 in the Alt column gives 0, 15, the same pair the ShiftTab case expects.
    EXPECT_EQ(normal(15, alt_column), P(0, 15));
    EXPECT_EQ(normal(72, ctrl_column), P(0, 141));
    EXPECT_EQ(normal(73, ctrl_column), P(0, 132));
}

// Every filled cell of normal_key_table must have 0 or 224 as first code and a nonzero second
// code; an all-zero cell counts as empty and is skipped.
TEST(KeyTables, OnlyAltRightBracketHoldsEscape) {
    int found = 0;
    for (int scan = 0; scan < normal_key_rows; ++scan) {
        for (int column = 0; column < key_columns; ++column) {
            const CodePair& pair = normal_key_table[scan][column];
            bool counts = (pair.first == 0 || pair.first == 224) && pair.second != 0;
            if (pair.first != 0 || pair.second != 0) {
                EXPECT_TRUE(counts) << "scan " << scan << " column " << column;
            }
            // Among filled cells only one may hold 27, the Alt column of scan 27, and no enhanced
            // row may hold 27 at all.
            if (counts && (pair.first == 27 || pair.second == 27)) {
                EXPECT_EQ(scan, 27);
                EXPECT_EQ(column, alt_column);
                ++found;
            }
        }
    }
    EXPECT_EQ(found, 1);
    for (const EnhancedKeyRow& row : enhanced_key_table) {
        for (const CodePair& pair : row.pairs) {
            EXPECT_NE(pair.first, 27);
            EXPECT_NE(pair.second, 27);
        }
    }
}

// No two rows of enhanced_key_table may share a scan code.
TEST(KeyTables, EnhancedRowsAreDistinctScanCodes) {
    for (int i = 0; i < enhanced_key_rows; ++i)
        for (int j = i + 1; j < enhanced_key_rows; ++j)
            EXPECT_NE(enhanced_key_table[i].scan_code, enhanced_key_table[j].scan_code);
}

}  // namespace
