// SPDX-License-Identifier: MIT
// The GTP command reader: the cleaning of lines GTP asks for, ids, faulty
// lines, and the same commands whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "command_reader.h"

namespace {

using dazido_gtp::Command;
using dazido_gtp::CommandReader;

// A command as one line of text: "[id|]name arg arg" or "!fault".
std::string show(const Command& c) {
    // A command with a fault shows only its id and the fault, never a name or arguments. For
    // example, "42\n" shows as "42|!a command name must follow the id".
    if (!c.fault.empty()) return (c.id.empty() ? "" : c.id + "|") + "!" + c.fault;
    // The id stays text as the reader gave it, so "007" keeps its zeros. A leading "-3" shows as
    // part of the name line because it was no id.
    std::string text = (c.id.empty() ? "" : c.id + "|") + c.name;
    // Arguments are rejoined with one space each, so tabs and doubled separators in the input
    // vanish: "1\tplay\tb\t\tC3" shows as "1|play b C3".
    for (const std::string& a : c.arguments) text += " " + a;
    return text;
}

// Feeds `input` in pieces of `piece` bytes (0: all at once), then ends it.
std::vector<std::string> read_all(const std::string& input, std::size_t piece) {
    CommandReader reader;
    std::vector<std::string> commands;
    // With piece 0, the step is one past the input's size, so the loop feeds everything once. A
    // 17-byte input gives step 18 and a single feed of 17 bytes. An empty input is never fed at
    // all.
    const std::size_t step = piece ? piece : input.size() + 1;
    for (std::size_t i = 0; i < input.size(); i += step) {
        // The last piece is whatever remains: 17 bytes in pieces of 7 are fed as 7, 7 and 3.
        reader.feed(input.data() + i, std::min(step, input.size() - i));
        while (reader.has_command()) commands.push_back(show(reader.take()));
    }
    // Only finish hands out a last line without a line feed. For "name\nquit", "quit" appears only
    // after this call.
    reader.finish();
    while (reader.has_command()) commands.push_back(show(reader.take()));
    return commands;
}

struct ReaderCase {
    std::string name;
    std::string input;
    std::vector<std::string> commands;
};
// Gives gtest the case's name to print rather than its fields.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// One byte past longest_line, the shortest line the reader must turn into a fault.
const std::string overlong(CommandReader::longest_line + 1, 'x');

const ReaderCase reader_cases[] = {
    {"PlainCommand", "protocol_version\n", {"protocol_version"}},
    {"IdAndArguments", "12 play black D4\n", {"12|play black D4"}},
    {"IdZeroKeptAsGiven", "007 name\n", {"007|name"}},
    {"CrLfEndsALine", "name\r\nversion\r\n", {"name", "version"}},
    {"TabsSeparateWords", "1\tplay\tb\t\tC3\n", {"1|play b C3"}},
    {"CommentGoes", "genmove w # think hard\n", {"genmove w"}},
    {"CommentLineIsNoCommand", "# a comment\nname\n", {"name"}},
    {"BlankLinesAreNoCommand", "\n \n\t\r\n\nname\n", {"name"}},
    {"ControlBytesGo", "na\x01me\x7f\n", {"name"}},
    {"EightBitBytesStay", "play black \xc3\xa9\n", {"play black \xc3\xa9"}},
    {"IdAloneIsFaulty", "42\n", {"42|!a command name must follow the id"}},
    {"IdThenCommentIsFaulty", "42 # nothing\n", {"42|!a command name must follow the id"}},
    {"NumberAfterNameIsAnArgument", "boardsize 9\n", {"boardsize 9"}},
    {"SignedNumberIsNoId", "-3 name\n", {"-3 name"}},
    {"LastLineWithoutLineFeed", "name\nquit", {"name", "quit"}},
    {"OverlongLineIsOneFault",
     overlong + "\nname\n",
     {"!line longer than " + std::to_string(CommandReader::longest_line) + " bytes", "name"}},
    {"LongCommentIsNoFault", "name #" + overlong + "\n", {"name"}},
    {"NothingAtAll", "", {}},
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, GivesTheCommandsWhateverPiecesTheBytesComeIn) {
    const ReaderCase& c = GetParam();
    // Small pieces cut lines at every kind of point: inside ids, between "\r" and "\n", and inside
    // comments.
    for (std::size_t piece : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        EXPECT_EQ(read_all(c.input, piece), c.commands);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Reader, ::testing::ValuesIn(reader_cases), case_name<ReaderCase>);

TEST(ReaderOrder, ACommandIsHandedOutOnlyOnceItsLineHasEnded) {
    CommandReader reader;
    reader.feed("genmove bl", 10);
    EXPECT_FALSE(reader.has_command());
    // A carriage return alone ends no line: nothing is ready until the "\n" of the next feed.
    reader.feed("ack\r", 4);
    EXPECT_FALSE(reader.has_command());
    reader.feed("\nquit\n", 6);
    ASSERT_TRUE(reader.has_command());
    // The two pieces join into one line, and the "\r" before the line feed is dropped.
    EXPECT_EQ(show(reader.take()), "genmove black");
    ASSERT_TRUE(reader.has_command());
    EXPECT_EQ(show(reader.take()), "quit");
    EXPECT_FALSE(reader.has_command());
}

}  // namespace
