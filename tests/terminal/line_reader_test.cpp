// SPDX-License-Identifier: MIT
// The console line reader: what a line becomes and what the screen shows.
#include "platform/posix/pure/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_model.h"

namespace {

using platform::posix::LineReader;

// What one run of type produced; with both flags false, the keys ran out before the line ended.
struct Outcome {
    std::string line;
    std::string echo;
    bool end_of_input = false;
    bool complete = false;
};

// Gives the keys one at a time to a fresh LineReader and stops at the first end_of_input or line
// result, so no later key reaches the reader. The echo of every call goes into the same string.
// For example, "42\r" gives line after '\r', and take_line then returns "42\n".
Outcome type(const std::string& keys, bool echo = true, platform::posix::LineKeys special = {}) {
    LineReader reader(special);
    Outcome out;
    for (char k : keys) {
        // The cast turns a high byte such as '\x82' into 130 rather than a negative value, so
        // code-page characters reach the reader as typed.
        LineReader::Result r = reader.key(static_cast<std::uint8_t>(k), echo, &out.echo);
        if (r == LineReader::Result::end_of_input) {
            out.end_of_input = true;
            break;
        }
        if (r == LineReader::Result::line) {
            // take_line is called only after a line result, the one point where a whole line is
            // ready.
            out.line = reader.take_line();
            out.complete = true;
            break;
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string keys;
    std::string line;
    std::string echo;
};

// Names the case in test names and messages instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Lines : public ::testing::TestWithParam<Case> {};

// Every case expects a complete line, even the end-of-file key mid-line, whose line has no "\n".
TEST_P(Lines, LineAndEcho) {
    Outcome out = type(GetParam().keys);
    EXPECT_TRUE(out.complete);
    EXPECT_EQ(out.line, GetParam().line);
    EXPECT_EQ(out.echo, GetParam().echo);
}

// clang-format off
const Case lines[] = {
    {"EnterEndsTheLine", "42\r", "42\n", "42\n"},
    {"LineFeedEndsItToo", "42\n", "42\n", "42\n"},
    {"EmptyLine", "\r", "\n", "\n"},
    {"BackspaceErases", "4\b2\r", "2\n", "4\b \b2\n"},
    {"DeleteErases", "45\x7f\r", "4\n", "45\b \b\n"},
    {"EraseAtLineStartDoesNothing", "\b7\r", "7\n", "7\n"},
    {"KillErasesTheLine", "12\x15" "7\r", "7\n", "12\b \b\b \b7\n"},
    {"EscapeErasesTheLine", "12\x1b" "7\r", "7\n", "12\b \b\b \b7\n"},
    {"WordErase", "1 23\x17\r", "1 \n", "1 23\b \b\b \b\n"},
    {"ControlCharactersShowInCaretForm", "\x01\r", "\x01\n", "^A\n"},
    {"ErasingACaretTakesTwoColumns", "\x01\b\r", "\n", "^A\b \b\b \b\n"},
    {"CodePageCharactersEchoAsUtf8", "\x82\r", "\x82\n", "\xc3\xa9\n"},
    {"EndOfFileKeyMidLineDeliversWithoutLineEnd", "12\x04", "12", "12"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, Lines, ::testing::ValuesIn(lines),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // The case name becomes the test name, so each name must be unique
                             // and usable as an identifier.
                             return std::string(param.param.name);
                         });

TEST(LineReaderEnd, EndOfFileKeyAtLineStartIsEndOfInput) {
    EXPECT_TRUE(type("\x04").end_of_input);
    // The kill empties the line, so the end-of-file key counts as one at the line start.
    EXPECT_TRUE(type("12\x15\x04").end_of_input);  // the line was killed first
}

TEST(LineReaderEnd, TheLineEndsOnTheScreenBeforeTheInputDoes) {
    // With echo on, the screen line ends with "\n" even at end of input; without echo nothing is
    // written.
    EXPECT_EQ(type("\x04").echo, "\n");
    EXPECT_EQ(type("12\x15\x04").echo, "12\b \b\b \b\n");
    EXPECT_EQ(type("\x04", false).echo, "");
}

TEST(LineReaderKeys, QuitKeyIsAnOrdinaryCharacter) {
    Outcome out = type("7\x1c\r");
    // The 0x1c byte stays in the line as typed and is shown in caret form as '^' followed by '\'.
    EXPECT_EQ(out.line, "7\x1c\n");
    EXPECT_EQ(out.echo, "7^\\\n");
}

// --- Erasing across a wrapped row, seen on a model of the screen ---------------

struct WrapCase {
    const char* name;
    // Columns of the modelled screen; WidthUnknown uses 0.
    int width;
    std::string prompt;  // on the screen before the line
    std::string keys;
    std::vector<std::string> rows;  // the screen afterwards
    // Row and column count from zero: " x= " leaves the cursor at column 4 of row 0.
    int cursor_row;
    int cursor_column;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, TheScreenShowsWhatTheLineHolds) {
    const WrapCase& c = GetParam();
    ScreenModel screen(c.width);
    screen.feed(c.prompt);
    LineReader reader;
    // The reader is told the column where the prompt left the cursor, so it can tell where a row
    // wraps. For example, " x= " at width 20 gives column 4.
    reader.set_screen(platform::posix::column_after(0, c.width, c.prompt), c.width);
    for (char k : c.keys) {
        std::string echo;
        reader.key(static_cast<std::uint8_t>(k), true, &echo);
        screen.feed(echo);
    }
    std::vector<std::string> rows;
    // Trailing empty rows are then dropped, so a case lists only rows holding text.
    for (int i = 0; i < screen.row_count(); ++i) rows.push_back(screen.row(i));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
}

// At 20 columns after a 4-column prompt, 16 digits fill row 0 and the other 9 go to row 1.
const std::string digits25 = "1234567890123456789012345";
// Twenty-five DEL bytes, one for each digit.
const std::string erase25(25, '\x7f');

// clang-format off
const WrapCase wrap_cases[] = {
    // 20 columns: the prompt and 16 digits fill the first row.
    {"TwentyFiveDigitsAllErased", 20, " x= ", digits25 + erase25, {" x="}, 0, 4},
    {"ErasedBackToTheWrap", 20, " x= ", digits25 + std::string(9, '\x7f'),
     {" x= 1234567890123456"}, 1, 0},
    {"OneMoreErasedAcrossIt", 20, " x= ", digits25 + std::string(10, '\x7f'),
     {" x= 123456789012345"}, 0, 19},
    {"TypingOnAfterErasingAcrossIt", 20, " x= ", digits25 + std::string(10, '\x7f') + "ab",
     {" x= 123456789012345a", "b"}, 1, 1},
    // The row exactly full: the cursor still on its last cell.
    {"RowExactlyFullThenErased", 20, " x= ", digits25.substr(0, 16) + "\x7f",
     {" x= 123456789012345"}, 0, 19},
    {"RowExactlyFullThenAllErased", 20, " x= ", digits25.substr(0, 16) + std::string(16, '\x7f'),
     {" x="}, 0, 4},
    // A caret-form character split by the wrap, and a kill of three rows.
    {"CaretSplitByTheWrap", 10, "p: ", "123456\x01\x7f", {"p: 123456"}, 0, 9},
    {"KillAcrossThreeRows", 10, "p: ", digits25 + "\x15", {"p:"}, 0, 3},
    {"WordEraseAcrossTheWrap", 10, "p: ", "12 3456789\x17", {"p: 12"}, 0, 6},
    // A prompt longer than the row.
    {"PromptThatWraps", 10, "0123456789ab", "xyz\x7f\x7f\x7f", {"0123456789", "ab"}, 1, 2},
    // Width unknown: plain backspaces.
    {"WidthUnknown", 0, "", "", {}, 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Erase, Wrap, ::testing::ValuesIn(wrap_cases),
                         [](const ::testing::TestParamInfo<WrapCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(LineReaderRedraw, TheLineSoFarAsTyped) {
    LineReader reader;
    std::string echo;
    // The keys 5, ^A, x and DEL leave "5" and 0x01 in the line; this echo is not checked.
    for (char k : std::string("5\x01x\x7f")) reader.key(static_cast<std::uint8_t>(k), true, &echo);
    reader.set_screen(4, 80);
    // 0x01 is redrawn as "^A", and the column is 4 + 1 + 2 = 7.
    EXPECT_EQ(reader.redraw(), "5^A");
    EXPECT_EQ(reader.column(), 7);
}

TEST(LineReaderEcho, NothingShownWithoutEcho) {
    // Erasing still changes the line when nothing is echoed: "4\b2\r" gives "2\n".
    Outcome out = type("4\b2\r", false);
    EXPECT_EQ(out.line, "2\n");
    EXPECT_EQ(out.echo, "");
}

// With kill on 0x18, "12" is erased. Because end_of_file is -1 and 0x15 is no longer the kill key,
// both 0x04 and 0x15 stay in the line as ordinary bytes.
TEST(LineReaderKeys, TheTerminalsOwnKeysCount) {
    platform::posix::LineKeys special;
    special.kill = 0x18;       // Ctrl+X
    special.end_of_file = -1;  // disabled
    special.word_erase = -1;
    Outcome out = type(
        "12\x18"
        "3\x04\x15\r",
        false, special);
    EXPECT_EQ(out.line, "3\x04\x15\n");
}

}  // namespace
