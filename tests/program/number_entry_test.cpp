// SPDX-License-Identifier: MIT
// Number entry: what each prompt stores, when the input fails, and what the
// operator sees, for the inputs an operator or a redirected file may give.
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "logic_fixture.h"

namespace {

// Every prompt starts from this value, so a prompt that stores nothing leaves it in place and the
// case expects untouched.
constexpr std::int32_t untouched = 12345;

struct EntryCase {
    const char* name;
    std::vector<std::string> reads;    // what each read of standard input delivers
    std::vector<std::int32_t> values;  // the variable after each prompt, in order
    bool failed;                       // input_failed after the last prompt
};

// Test names and failure messages show the case by its name.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class NumberEntry : public LogicTest, public ::testing::WithParamInterface<EntryCase> {};

// All prompts of a case share one scripted input, and input_failed is checked only after the last
// prompt.
TEST_P(NumberEntry, StoresValuesAndFailsAsRuled) {
    const EntryCase& c = GetParam();
    memory.stdin_reads.assign(c.reads.begin(), c.reads.end());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        std::int32_t value = untouched;
        prompt_int("? ", &value);
        EXPECT_EQ(value, c.values[i]) << "prompt " << i + 1;
    }
    EXPECT_EQ(input_failed, c.failed);
}

// Traced examples: "09" stores 0 and then 9, since the leading 0 ends where 9 is no octal digit
// and the next prompt reads the 9; "12abc" stores 12, the next prompt finds letters, stores 0 and
// fails, and the third reads nothing; values out of range clamp to INT_MAX or INT_MIN; a number is
// read from at most 15 characters, sign and prefix included, so twenty digits give INT_MAX from
// the first fifteen and 67890 from the rest.
const EntryCase entry_cases[] = {
    {"Decimal", {"42\n"}, {42}, false},
    {"BlanksBeforeNumber", {"  -17\n"}, {-17}, false},
    {"AllWhiteSpaceKinds", {"\t\v\f\r 8\n"}, {8}, false},
    {"PlusSign", {"+5\n"}, {5}, false},
    {"HexLower", {"0x1f\n"}, {31}, false},
    {"HexUpperPrefix", {"0X1f\n"}, {31}, false},
    {"HexUpperDigits", {"0x1F\n"}, {31}, false},
    {"NegativeHex", {"-0x10\n"}, {-16}, false},
    {"SignedHexPlus", {"+0x10\n"}, {16}, false},
    {"Octal", {"017\n"}, {15}, false},
    {"Zero", {"0\n"}, {0}, false},
    {"NegativeZero", {"-0\n"}, {0}, false},
    {"Nine", {"9\n"}, {9}, false},
    {"NineIsNoOctalDigit", {"09\n"}, {0, 9}, false},
    {"EightIsNoOctalDigit", {"08\n"}, {0, 8}, false},
    {"TwoNumbersOnOneLine", {"3 4\n"}, {3, 4}, false},
    {"TrailingLettersFailTheNextEntry", {"12abc\n", "7\n"}, {12, 0, untouched}, true},
    {"HexDigitThenLetter", {"0x1g\n"}, {1, 0}, true},
    {"Letters", {"abc\n"}, {0}, true},
    {"LoneMinus", {"-\n"}, {0}, true},
    {"LonePlus", {"+\n"}, {0}, true},
    {"PrefixWithoutDigits", {"0x\n"}, {0}, true},
    {"UpperPrefixWithoutDigits", {"0Xg\n"}, {0}, true},
    {"HighByteIsNoWhiteSpace",
     {"\xa0"
      "5\n"},
     {0},
     true},
    {"EmptyLinesAreSkipped", {"\n", "   \n", "\t\n", "42\n"}, {42}, false},
    {"JustAboveMaximum", {"2147483648\n"}, {INT_MAX}, false},
    {"Minimum", {"-2147483648\n"}, {INT_MIN}, false},
    {"BelowMinimum", {"-2147483649\n"}, {INT_MIN}, false},
    {"PastUnsignedRange", {"4294967296\n"}, {INT_MAX}, false},
    {"NineHexF", {"0xFFFFFFFFF\n"}, {INT_MAX}, false},
    {"NegativeFarBelow", {"-99999999999999\n"}, {INT_MIN}, false},
    {"TwentyDigitsSplitAtFifteen", {"12345678901234567890\n"}, {INT_MAX, 67890}, false},
    {"FifteenCharactersIncludeSignAndPrefix",
     {"-0x123456789ABCDEF\n"},
     {INT_MIN, 0},
     true},  // "DEF" is left, and D starts no number
    {"FifteenCharacterOctal", {"000000000000017\n"}, {15}, false},
    {"EndOfInputAtPrompt", {}, {untouched, untouched}, true},
    {"EndOfInputAfterBlanks", {"   "}, {untouched}, true},
    {"LastNumberWithoutLineEnd", {"7"}, {7, untouched}, true},
    {"NumberSplitAcrossReads", {"1", "23\n"}, {123}, false},
    {"WindowsLineEnds", {"1\r\n", "2\r\n"}, {1, 2}, false},
};

INSTANTIATE_TEST_SUITE_P(Inputs, NumberEntry, ::testing::ValuesIn(entry_cases),
                         case_name<EntryCase>);

using NumberEntryDialogue = LogicTest;

// Empty and blank lines are skipped without the prompt being written again, and the first log
// entries show the prompt went out before the first read.
TEST_F(NumberEntryDialogue, PromptIsFlushedBeforeTheReadAndNotRepeated) {
    memory.stdin_reads = {"\n", "  \n", "5\n"};
    std::int32_t value = 0;
    prompt_int(dialogue::port_prompt.c_str(), &value);
    EXPECT_EQ(memory.stdout_text, dialogue::port_prompt);
    // The prompt was on the screen before the first read.
    ASSERT_GE(memory.log.size(), 2u);
    EXPECT_EQ(memory.log[0], "stdout_write");
    EXPECT_EQ(memory.log[1], "stdin_read");
}

// Both numbers come from the one read, so the second prompt is written but standard input is not
// read again.
TEST_F(NumberEntryDialogue, LeftoverInputIsTakenWithoutWaiting) {
    memory.stdin_reads = {"3 4\n", "99\n"};
    std::int32_t a = 0, b = 0;
    prompt_int(" x= ", &a);
    prompt_int(" y= ", &b);
    EXPECT_EQ(memory.stdin_read_count, 1);
    EXPECT_EQ(memory.stdout_text, " x=  y= ");
}

// After "abc" fails the first prompt, the later prompts read and store nothing, and their text is
// written only with the next line, here "step:3".
TEST_F(NumberEntryDialogue, AfterFailurePromptsWaitForTheNextLine) {
    memory.stdin_reads = {"abc\n", "5\n"};
    std::int32_t a = untouched, b = untouched, c = untouched;
    prompt_int(" x= ", &a);
    prompt_int(" y= ", &b);
    prompt_int(" x= ", &c);
    EXPECT_EQ(memory.stdout_text, " x= ");  // only the prompt that read
    EXPECT_EQ(memory.stdin_read_count, 1);  // nothing read after the failure
    put_line("step:", std::uint32_t{3});
    EXPECT_EQ(memory.stdout_text, " x=  y=  x= step:3\n");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, untouched);
    EXPECT_EQ(c, untouched);
}

// The end of input at the first prompt sets input_failed, and from then on no prompt reads again,
// even with new input scripted.
TEST_F(NumberEntryDialogue, EndOfInputKeepsFailing) {
    std::int32_t value = untouched;
    prompt_int("color:? ", &value);
    EXPECT_TRUE(input_failed);
    memory.stdin_reads = {"1\n"};  // later input is never read again
    prompt_int("color:? ", &value);
    EXPECT_EQ(value, untouched);
    EXPECT_EQ(memory.stdin_read_count, 1);
}

}  // namespace
