// SPDX-License-Identifier: MIT
// Lines on standard output: pieces joined as they are, numbers as %d and %u
// write them, one flush per line.
#include <climits>

#include "logic_fixture.h"

namespace {

using Output = LogicTest;

TEST_F(Output, PiecesAreJoinedWithNothingBetween) {
    put_line(" x,y = ", std::int32_t{4}, " ", std::int32_t{-4});
    EXPECT_EQ(memory.stdout_text, " x,y = 4 -4\n");
}

TEST_F(Output, NumbersAtTheirLimits) {
    put_line(std::int32_t{INT_MIN}, " ", std::int32_t{INT_MAX}, " ", std::int32_t{-5}, " ",
             std::int32_t{0});
    put_line(std::uint32_t{4294967295u}, " ", std::uint32_t{0});
    EXPECT_EQ(memory.stdout_text, "-2147483648 2147483647 -5 0\n4294967295 0\n");
}

TEST_F(Output, EachLineIsOneFlush) {
    put_line("QMB go-communication test");
    put_line("my_color ", std::int32_t{2});
    ASSERT_EQ(memory.stdout_writes.size(), 2u);
    EXPECT_EQ(memory.stdout_writes[0], "QMB go-communication test\n");
    EXPECT_EQ(memory.stdout_writes[1], "my_color 2\n");
}

TEST_F(Output, TextIsWrittenByteForByte) {
    put_line("100% \t\xff");
    EXPECT_EQ(memory.stdout_text, "100% \t\xff\n");
}

}  // namespace
