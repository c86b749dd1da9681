// SPDX-License-Identifier: MIT
// The game driver against the in-memory platform and a fake library: the
// worked dialogue, every end of the program, and the wait for the opponent.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "driver/game.h"
#include "fake_library.h"
#include "logic_fixture.h"

namespace {

using dialogue::Transcript;  // the in-memory console: lines end "\n", no echo

class Driver : public LogicTest {
  protected:
    void SetUp() override {
        LogicTest::SetUp();
        install_fake_library();
        open_keyboard();
    }

    // Presses a key when receivexy is called for the n-th time.
    void press_at_receive(int n, platform::ConsoleEvent key) {
        std::function<void(int)> before = fake.on_receive;
        fake.on_receive = [before, n, key](int call) {
            if (before) before(call);
            if (call == n) memory.events.push_back(key);
        };
    }

    // The log without the console poll's own calls and the writes.
    static std::vector<std::string> calls() {
        std::vector<std::string> result;
        for (const std::string& entry : memory.log) {
            if (entry == "count" || entry == "peek" || entry == "read" || entry == "get_mode" ||
                entry.rfind("set_mode", 0) == 0 || entry == "stdout_write" ||
                entry == "stdin_read" || entry.rfind("library_symbol", 0) == 0 ||
                entry.rfind("console_", 0) == 0)
                continue;
            result.push_back(entry);
        }
        return result;
    }

    static bool called(const std::string& entry) {
        return std::find(memory.log.begin(), memory.log.end(), entry) != memory.log.end();
    }
};

TEST_F(Driver, WorkedDialogue) {
    memory.stdin_reads = {"1\n", "2\n", "16\n", "16\n"};
    fake.receives = {nothing(), nothing(), move(4, 4), nothing(), nothing()};
    press_at_receive(5, escape_press());
    game_driver();
    EXPECT_EQ(memory.stdout_text, dialogue::worked_example(Transcript()));
    EXPECT_EQ(calls(), (std::vector<std::string>{"library_load dazido", "initcom 1", "newgame 2",
                                                 "receivexy 0", "receivexy 0", "receivexy 4 4",
                                                 "sendxy 16 16", "receivexy 0", "receivexy 0",
                                                 "closecom", "library_unload"}));
    // "end of game" is written after the port is closed and the library gone.
    auto unload = std::find(memory.log.begin(), memory.log.end(), "library_unload");
    EXPECT_EQ(std::count(unload, memory.log.end(), "stdout_write"), 1);
}

struct EndCase {
    const char* name;
    bool library_present;
    std::vector<std::string> missing;
    std::int32_t initcom_result, newgame_result;
    std::vector<std::int32_t> sendxy_results;
    std::string output;
    std::vector<std::string> calls;
};

// Test names and failure messages show the case by its name.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DriverEnds : public Driver, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DriverEnds, WritesItsLineAndReleasesInOrder) {
    const EndCase& c = GetParam();
    install_fake_library(c.missing);
    if (!c.library_present) memory.libraries.clear();
    fake.initcom_result = c.initcom_result;
    fake.newgame_result = c.newgame_result;
    fake.sendxy_results = c.sendxy_results;
    memory.stdin_reads = {"3\n", "1\n", "4\n", "5\n"};
    game_driver();
    EXPECT_EQ(memory.stdout_text, c.output);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(memory.loaded_count, c.initcom_result == 0 ? 1 : 0);
}

const std::string banner = Transcript().line(dialogue::banner);

const EndCase end_cases[] = {
    {"NoLibrary",
     false,
     {},
     1,
     1,
     {},
     banner + dialogue::no_library + "\n",
     {"library_load dazido"}},
    {"MissingInitcom",
     true,
     {"initcom"},
     1,
     1,
     {},
     banner,
     {"library_load dazido", "library_unload"}},
    {"MissingNewgame",
     true,
     {"newgame"},
     1,
     1,
     {},
     banner,
     {"library_load dazido", "library_unload"}},
    {"InitcomFails",
     true,
     {},
     0,
     1,
     {},
     Transcript()
         .line(dialogue::banner)
         .ask(dialogue::port_prompt, "3")
         .line(dialogue::initcom_error),
     {"library_load dazido", "initcom 3"}},
    {"NewgameFails",
     true,
     {},
     1,
     0,
     {},
     Transcript().open("3", "1").line(dialogue::my_colour + "1").line(dialogue::newgame_timeout),
     {"library_load dazido", "initcom 3", "newgame 1", "closecom", "library_unload"}},
    {"SendxyFails",
     true,
     {},
     1,
     1,
     {0},
     Transcript().start("3", "1").step_line(1).move("4", "5").line(dialogue::sendxy_timeout),
     {"library_load dazido", "initcom 3", "newgame 1", "sendxy 4 5", "closecom", "library_unload"}},
};

INSTANTIATE_TEST_SUITE_P(Ends, DriverEnds, ::testing::ValuesIn(end_cases), case_name<EndCase>);

TEST_F(Driver, TimeoutLineComesBeforeClosecom) {
    fake.newgame_result = 0;
    memory.stdin_reads = {"1\n", "2\n"};
    game_driver();
    auto close = std::find(memory.log.begin(), memory.log.end(), "closecom");
    ASSERT_NE(close, memory.log.end());
    EXPECT_EQ(std::count(close, memory.log.end(), "stdout_write"), 0);
}

TEST_F(Driver, EscapeInThePassThatBringsAMoveHidesTheMove) {
    memory.stdin_reads = {"1\n", "2\n"};
    fake.receives = {move(7, 8)};
    press_at_receive(1, escape_press());
    game_driver();
    EXPECT_EQ(memory.stdout_text.find(dialogue::received), std::string::npos);
    EXPECT_NE(memory.stdout_text.find(Transcript().step_line(1).end()), std::string::npos);
}

TEST_F(Driver, ColourOneMovesFirst) {
    memory.stdin_reads = {"1\n", "1\n", "3\n", "3\n"};
    fake.receives = {move(4, 4)};
    press_at_receive(2, escape_press());
    game_driver();
    EXPECT_NE(
        memory.stdout_text.find(
            Transcript().step_line(1).move("3", "3").step_line(2).received_move(4, 4).step_line(3)),
        std::string::npos);
}

TEST_F(Driver, OtherColourOnlyEverWaits) {
    memory.stdin_reads = {"1\n", "-1\n"};
    fake.receives = {move(1, 1), move(2, 2), move(3, 3)};
    press_at_receive(4, escape_press());
    game_driver();
    EXPECT_EQ(memory.stdout_text, Transcript()
                                      .start("1", "-1")
                                      .step_line(1)
                                      .received_move(1, 1)
                                      .step_line(2)
                                      .received_move(2, 2)
                                      .step_line(3)
                                      .received_move(3, 3)
                                      .step_line(4)
                                      .end()
                                      .text());
    EXPECT_TRUE(called("newgame -1"));
    EXPECT_EQ(fake.sendxy_calls, 0);
}

TEST_F(Driver, KeysWhileWaitingAreTakenOnePerPass) {
    memory.stdin_reads = {"1\n", "2\n"};
    // Three letters and F1 pressed at once, then Escape: one code a pass.
    fake.on_receive = [](int call) {
        if (call == 1) {
            memory.events = {key_press('a', 30), key_press('b', 48), key_press(0, 59),
                             escape_press()};
        }
    };
    game_driver();
    // a, b, 0, 59, Escape: five passes.
    EXPECT_EQ(fake.receive_calls, 5);
    EXPECT_TRUE(memory.events.empty());
    EXPECT_NE(memory.stdout_text.find(Transcript().step_line(1).end()), std::string::npos);
}

TEST_F(Driver, AltRightBracketEndsTheWaitOnItsSecondCode) {
    memory.stdin_reads = {"1\n", "2\n"};
    press_at_receive(1, key_press(0, 27, platform::left_alt_pressed));
    game_driver();
    EXPECT_EQ(fake.receive_calls, 2);
    EXPECT_TRUE(called("closecom"));
}

TEST_F(Driver, HeldCodeCarriesIntoTheNextWait) {
    // F1 pressed in the pass that brings the move: 0 is taken, 59 stays held
    // through the operator's step and is taken at the next wait's first pass.
    memory.stdin_reads = {"1\n", "2\n", "5\n", "6\n"};
    fake.receives = {move(4, 4), nothing(), move(9, 9)};
    press_at_receive(1, key_press(0, 27, platform::left_alt_pressed));
    game_driver();
    // The held 27 ends the second wait at its first pass.
    EXPECT_EQ(fake.receive_calls, 2);
    EXPECT_NE(memory.stdout_text.find(
                  Transcript().received_move(4, 4).step_line(2).move("5", "6").step_line(3).end()),
              std::string::npos);
}

TEST_F(Driver, KeyboardIsLookedAtOnlyAfterReceive) {
    memory.stdin_reads = {"1\n", "2\n"};
    press_at_receive(3, escape_press());
    game_driver();
    auto first_receive = std::find(memory.log.begin(), memory.log.end(), "receivexy 0");
    auto first_count = std::find(memory.log.begin(), memory.log.end(), "count");
    EXPECT_LT(first_receive, first_count);
}

TEST_F(Driver, MoveWithoutStoreShowsThePreviousValues) {
    memory.stdin_reads = {"1\n", "2\n", "16\n", "17\n"};
    fake.receives = {{true, 4, 4, false}, {true, 5, 5, false}};
    press_at_receive(3, escape_press());
    game_driver();
    EXPECT_NE(memory.stdout_text.find(Transcript().received_move(0, 0)), std::string::npos);
    EXPECT_NE(memory.stdout_text.find(Transcript().received_move(16, 17)), std::string::npos);
}

TEST_F(Driver, FailedInputLetsOwnStepsRunOn) {
    memory.stdin_reads = {"1\n", "1\n", "abc\n"};
    fake.receives = {move(5, 5)};
    fake.sendxy_results = {1, 0};
    game_driver();
    EXPECT_EQ(memory.stdout_text, Transcript()
                                      .start("1", "1")
                                      .step_line(1)
                                      .move("abc", "")
                                      .step_line(2)
                                      .received_move(5, 5)
                                      .step_line(3)
                                      .move("", "")
                                      .line(dialogue::sendxy_timeout)
                                      .text());
    EXPECT_TRUE(called("sendxy 0 0"));
    EXPECT_TRUE(called("sendxy 5 5"));
}

TEST_F(Driver, EndOfInputAtThePortPromptPassesZero) {
    fake.newgame_result = 0;
    game_driver();  // standard input is empty
    EXPECT_TRUE(called("initcom 0"));
    EXPECT_NE(memory.stdout_text.find(Transcript().open("", "").line(dialogue::my_colour + "0")),
              std::string::npos);
}

TEST_F(Driver, NoConsoleMeansOnlyAMoveEndsTheWait) {
    reset_keyboard();
    memory.console_present = false;
    open_keyboard();
    memory.stdin_reads = {"1\n", "2\n", "1 1\n"};
    fake.receives = {nothing(), nothing(), move(3, 3)};
    press_at_receive(1, escape_press());  // nobody can read it
    fake.sendxy_results = {0};
    game_driver();
    EXPECT_NE(memory.stdout_text.find(Transcript().step_line(1).received_move(3, 3).step_line(2)),
              std::string::npos);
}

// The library may speak on standard error ("dazido: ..."): whatever the
// program has printed is written before each call into it, so a prompt left
// pending by a dead number entry shows above the library's line, not below.
TEST_F(Driver, PendingPromptsAreWrittenBeforeEachLibraryCall) {
    // Once an entry has died, prompts are left pending (the next line would
    // carry them); a call into the library writes them out first.
    const Transcript first_step = Transcript().start("1", "1").step_line(1).move("", "");
    struct Case {
        const char* name;
        bool later_step;   // the opponent moves 5,5, and our own step comes again
        const char* call;  // the library call, as the log names it
        std::string screen;
    } cases[] = {
        {"the y prompt after the x prompt died", false, "sendxy 0 0", first_step},
        {"both prompts of a later step", true, "sendxy 5 5",
         Transcript(first_step).step_line(2).received_move(5, 5).step_line(3).move("", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        memory.stdin_reads = {"1\n", "1\n"};
        if (c.later_step) fake.receives = {move(5, 5)};
        fake.sendxy_results = {c.later_step ? 1 : 0, 0};
        game_driver();
        auto call = std::find(memory.log.begin(), memory.log.end(), c.call);
        ASSERT_NE(call, memory.log.end());
        const auto writes = std::count(memory.log.begin(), call, "stdout_write");
        std::string screen;
        for (long i = 0; i < writes; ++i) screen += memory.stdout_writes[i];
        EXPECT_EQ(screen, c.screen);
    }
}

}  // namespace
