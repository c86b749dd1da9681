// SPDX-License-Identifier: MIT
// A child program's command and error output, from tables: which commands
// the shell may exec, and how the child's last words are made quotable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_output.h"
#include "shell_command.h"

namespace {

// A command counts as plain only if it is bare words. It must have no "=" in its first word, and
// no quotes, "$", "~", globs, redirections, separators, pipes or newlines. Its first word must not
// be a shell word such as exec, cd, time or if. Empty and blank commands are not plain.
TEST(ShellCommand, OnlyAPlainListOfWordsIsExeced) {
    struct Case {
        const char* command;
        bool plain;
    } cases[] = {
        {"gnugo --mode gtp", true},
        {"/usr/games/gnugo --mode gtp --level 1", true},
        {"  katago gtp -model m.bin.gz -config gtp.cfg", true},
        {"leelaz --gtp --weights=/w/best.gz", true},  // '=' after the first word
        {"pachi -t =5000 threads=4,max_tree_size=300", true},
        {"cd /opt/katago && ./katago gtp", false},
        {"LD_LIBRARY_PATH=/opt/lib leelaz --gtp", false},
        {"true; gnugo --mode gtp", false},
        {"(cd /x; ./engine)", false},
        {"gnugo --mode gtp | tee log", false},
        {"gnugo --mode gtp 2>/dev/null", false},
        {"engine --name \"a b\"", false},
        {"engine --name 'a b'", false},
        {"$HOME/engine", false},
        {"~/engine", false},
        {"engine *.cfg", false},
        {"engine &", false},
        {"engine\nother", false},
        {"exec gnugo --mode gtp", false},
        {"cd", false},
        {"time gnugo", false},
        {"if", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dazido::is_plain_command(c.command), c.plain) << c.command;
        // A plain command gets "exec " in front, so "gnugo --mode gtp" becomes "exec gnugo --mode
        // gtp". Any other command goes to the shell unchanged.
        EXPECT_EQ(dazido::shell_script(c.command),
                  c.plain ? std::string("exec ") + c.command : std::string(c.command))
            << c.command;
    }
}

// The lines handed over, and the last words, for output arriving in chunks
// cut at every point.
TEST(ErrorOutput, LinesAndLastWordsAtEverySplitPoint) {
    // Lines reach the callback raw, colour codes and control bytes included, while last_words is
    // the cleaned text.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::string last_words;
    } cases[] = {
        {"nothing", "", {}, ""},
        {"one line",
         "Could not open weights file: w.gz\n",
         {"Could not open weights file: w.gz"},
         "Could not open weights file: w.gz"},
        {"no newline at the end", "a\nb", {"a", "b"}, "b"},
        {"crlf", "a\r\nb\r\n", {"a", "b"}, "b"},
        {"blank lines after the words", "failed\n\n   \n", {"failed", "", "   "}, "failed"},
        {"colour and control bytes",
         "\x1b[1;31merror:\x1b[0m bad\x07 \x01input\x7f\n",
         {"\x1b[1;31merror:\x1b[0m bad\x07 \x01input\x7f"},
         "error: bad input"},
        {"tabs and spaces",
         "\t  Assertion\tfailed  \n",
         {"\t  Assertion\tfailed  "},
         "Assertion failed"},
    };
    for (const auto& c : cases) {
        // The split runs from 0 to the size inclusive, so one of the two adds may carry zero
        // bytes. The split also falls between "\r" and "\n" in the crlf case.
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            std::vector<std::string> lines;
            dazido::ErrorOutput output([&](const std::string& l) { lines.push_back(l); });
            output.add(c.bytes.data(), split);
            output.add(c.bytes.data() + split, c.bytes.size() - split);
            // end hands over a final line that has no newline, as "b" in "a\nb".
            output.end();
            EXPECT_EQ(lines, c.lines) << c.name << " split at " << split;
            // last_words skip trailing blank lines, drop escape sequences and control bytes, and
            // collapse and trim whitespace. For example, "\t  Assertion\tfailed  " becomes
            // "Assertion failed".
            EXPECT_EQ(output.last_words(), c.last_words) << c.name << " split at " << split;
        }
    }
}

TEST(ErrorOutput, LongLinesComeInPiecesAndLastWordsAreCut) {
    std::vector<std::string> lines;
    dazido::ErrorOutput output([&](const std::string& l) { lines.push_back(l); });
    const std::string long_line(2500, 'x');
    output.add(long_line.data(), long_line.size());
    output.add("\n", 1);
    // A 2500-byte line is handed over in three pieces: the first of max_line bytes, the last of
    // 500.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), dazido::ErrorOutput::max_line);
    EXPECT_EQ(lines[2].size(), 500u);
    // Last words longer than max_words bytes are cut to max_words and followed by "...".
    EXPECT_EQ(output.last_words(), std::string(dazido::ErrorOutput::max_words, 'x') + "...");
    // Never in the middle of a UTF-8 character: "é" is two bytes.
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
    // With a limit of 5, the cut would fall inside the third "é", so it steps back to 4 bytes. A
    // limit of 4 already ends on a character boundary.
    EXPECT_EQ(dazido::quotable(accents, 5), "\xc3\xa9\xc3\xa9...");
    EXPECT_EQ(dazido::quotable(accents, 4), "\xc3\xa9\xc3\xa9...");
}

}  // namespace
