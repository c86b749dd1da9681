// The console line reader: what a line becomes and what the screen shows.
#include "platform/posix/line_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::posix::LineReader;

struct Outcome {
    std::string line;
    std::string echo;
    bool end_of_input = false;
    bool complete = false;
};

Outcome type(const std::string& keys, bool echo = true, platform::posix::LineKeys special = {}) {
    LineReader reader(special);
    Outcome out;
    for (char k : keys) {
        LineReader::Result r = reader.key(static_cast<std::uint8_t>(k), echo, &out.echo);
        if (r == LineReader::Result::end_of_input) {
            out.end_of_input = true;
            break;
        }
        if (r == LineReader::Result::line) {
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
                             return std::string(param.param.name);
                         });

TEST(LineReaderEnd, EndOfFileKeyAtLineStartIsEndOfInput) {
    EXPECT_TRUE(type("\x04").end_of_input);
    EXPECT_TRUE(type("12\x15\x04").end_of_input);  // the line was killed first
}

TEST(LineReaderEcho, NothingShownWithoutEcho) {
    Outcome out = type("4\b2\r", false);
    EXPECT_EQ(out.line, "2\n");
    EXPECT_EQ(out.echo, "");
}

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
