// SPDX-License-Identifier: MIT
// The GTP core: the response reader from tables, then whole
// sessions against the scripted engine (a real child process) for what real
// engines do only now and then.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "config.h"
#include "fake_clock.h"
#include "game_record.h"
#include "gtp_protocol.h"
#include "gtp_reader.h"
#include "open_game.h"
#include "pty_session.h"
#include "trace.h"
#include "transport.h"

namespace {

using dazido::GtpReader;

// ------------------------------------------------------------------ reader

// What a reader makes of `bytes`: one entry per response ("=1 text", "?
// text" with lines joined by '|'), "#..." per comment, "!" + error.
std::vector<std::string> read_all(const std::string& bytes, std::size_t split) {
    GtpReader reader;
    std::vector<std::string> out;
    auto feed = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            switch (reader.push(static_cast<std::uint8_t>(bytes[i]))) {
                case GtpReader::Outcome::need_more:
                    break;
                case GtpReader::Outcome::skipped:
                    if (!reader.skipped_line().empty() && reader.skipped_line()[0] == '#')
                        out.push_back(reader.skipped_line());
                    break;
                case GtpReader::Outcome::response: {
                    const auto& r = reader.response();
                    std::string text = r.text;
                    for (char& c : text)
                        if (c == '\n') c = '|';
                    out.push_back(std::string(r.success ? "=" : "?") +
                                  (r.has_id ? std::to_string(r.id) : "") + " " + text);
                    break;
                }
                case GtpReader::Outcome::malformed:
                    out.push_back("!" + reader.error());
                    break;
            }
        }
    };
    feed(0, split);
    feed(split, bytes.size());
    if (reader.in_response()) out.push_back("(unfinished)");
    return out;
}

TEST(GtpReader, ResponsesFromTablesAtEverySplitPoint) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain", "= 2\n\n", {"= 2"}},
        {"id", "=12 Q16\n\n", {"=12 Q16"}},
        {"empty success", "=3\n\n", {"=3 "}},
        {"failure", "?4 illegal move\n\n", {"?4 illegal move"}},
        {"multi-line", "=5 boardsize\nplay\ngenmove\n\n", {"=5 boardsize|play|genmove"}},
        {"first line empty", "=6\nA\nB\n\n", {"=6 A|B"}},
        {"crlf", "=7 D4\r\n\r\n", {"=7 D4"}},
        {"tab", "=8\tpass\n\n", {"=8 pass"}},
        {"two in a row", "=1\n\n=2 x\n\n", {"=1 ", "=2 x"}},
        {"blank and comment lines between",
         "\n  \n# thinking\n=9 C3\n\n\n# more\n\n?10 no\n\n",
         {"# thinking", "=9 C3", "# more", "?10 no"}},
        {"control bytes dropped", std::string("=1 a\x01") + "b\n\n", {"=1 ab"}},
        {"unfinished", "=1 D4\n", {"(unfinished)"}},
        {"not GTP", "hello\n", {"!not a GTP response: \"hello\""}},
        {"letters after the id", "=1x\n\n", {"!not a GTP response: \"=1x\""}},
        {"indented", " = 1\n\n", {"!not a GTP response: \" = 1\""}},
        {"id too long", "=1234567890 a\n\n", {"!an id of more than 9 digits: \"=1234567890 a\""}},
    };
    for (const auto& c : cases) {
        for (std::size_t split = 0; split <= c.bytes.size(); ++split)
            EXPECT_EQ(read_all(c.bytes, split), c.expected) << c.name << " split at " << split;
    }
}

TEST(GtpReader, EndlessLinesAndResponsesAreNotGtp) {
    EXPECT_EQ(read_all("=1 " + std::string(GtpReader::max_line, 'x'), 0).front(),
              "!a line of more than 64 KiB");
    std::string huge = "=1 ";
    while (huge.size() <= GtpReader::max_response) huge += std::string(1000, 'y') + "\n";
    EXPECT_EQ(read_all(huge, 0).front(), "!a response of more than 1 MiB");
}

// ------------------------------------------------------ scripted sessions

const std::string engine_path = SCRIPTED_GTP_ENGINE;

class GtpSession : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir("dazido-gtp");
        ASSERT_FALSE(dir_.empty());
        ::unsetenv("DAZIDO_KOMI");
        ::unsetenv("DAZIDO_GTP_STDERR");
        std::string error;
        ASSERT_TRUE(trace_.open(dir_ + "/trace", error)) << error;
    }
    void TearDown() override {
        close();
        ::unsetenv("DAZIDO_KOMI");
        ::unsetenv("DAZIDO_GTP_STDERR");
    }

    // Starts the scripted engine with `options`; false with error_.
    bool open(const std::string& options, int board_size = 19, std::int64_t timeout_ms = 10000) {
        return open_command(engine_path + " " + options + " --log " + dir_ + "/commands",
                            board_size, timeout_ms);
    }
    bool open_command(const std::string& command, int board_size = 19,
                      std::int64_t timeout_ms = 10000) {
        // The settings as initcom reads them (DAZIDO_KOMI, DAZIDO_GTP_STDERR),
        // with the test's own board, time limits and record.
        ::setenv("DAZIDO_PORT1", ("gtp:" + command).c_str(), 1);
        dazido::Config config;
        const bool loaded = dazido::load_config(1, config, error_);
        ::unsetenv("DAZIDO_PORT1");
        if (!loaded) return false;
        config.board_size = board_size;
        config.newgame_timeout_ms = timeout_ms;
        config.second_ms = second_ms_;
        config.sgf = dir_ + "/game.sgf";
        dazido::GameContext context{clock_, trace_, record_,
                                    [this](const std::string& text) { notices_ += text + "\n"; },
                                    [](const std::string&) {}};
        dazido::OpenedGame opened;
        const bool ok = dazido::open_gtp(command, config, context, opened, error_);
        transport_ = std::move(opened.transport);
        game_ = std::move(opened.game);
        return ok;
    }
    void close() {
        if (game_) game_->finish();
        game_.reset();
        if (transport_) transport_->close();
        transport_.reset();
    }

    // receivexy called again and again, as the program does, for at most
    // `ms` or until the game or the line ends; true with a move.
    bool wait_move(int& x, int& y, int ms = 5000) {
        dazido::SteadyClock clock;
        const auto until = clock.now_ms() + ms;
        while (clock.now_ms() < until && !game_->line_gone() && !game_->over())
            if (game_->receivexy(&x, &y)) return true;
        return false;
    }

    std::string warnings() {
        std::string text;
        for (const auto& w : game_->take_warnings()) text += w + "\n";
        return text;
    }
    std::string commands() { return read_file(dir_ + "/commands"); }
    std::string trace() { return read_file(dir_ + "/trace"); }

    std::string dir_;
    dazido::SteadyClock clock_;
    dazido::Trace trace_;
    dazido::GameRecord record_;
    std::unique_ptr<dazido::Transport> transport_;
    std::unique_ptr<dazido::Game> game_;
    std::string error_;
    std::string notices_;
    std::int64_t second_ms_ = 1000;  // how long a second of the time limits lasts
};

// One short game as Black, with the engine answering in each of the ways
// GTP allows.
TEST_F(GtpSession, PlaysWhicheverWayTheEngineWritesItsAnswers) {
    for (const char* style : {"", "--no-ids", "--chatty", "--bytewise", "--chatty --bytewise"}) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(open(std::string("--moves Q16,J10 ") + style)) << error_ << trace();
        ASSERT_TRUE(game_->newgame(1)) << game_->error();
        ASSERT_TRUE(game_->sendxy(4, 4)) << game_->error();
        int x = 0, y = 0;
        ASSERT_TRUE(wait_move(x, y)) << trace();
        EXPECT_EQ(x * 100 + y, 1616);
        ASSERT_TRUE(game_->sendxy(0, 0)) << game_->error();
        ASSERT_TRUE(wait_move(x, y)) << trace();
        EXPECT_EQ(x * 100 + y, 910);
        EXPECT_EQ(warnings(), "");
        close();
        EXPECT_EQ(commands(),
                  "1 protocol_version\n2 name\n3 version\n4 list_commands\n5 boardsize 19\n"
                  "6 clear_board\n7 komi 6.5\n8 play black D4\n9 genmove white\n"
                  "10 play black pass\n11 genmove white\n12 quit\n");
        ::unlink((dir_ + "/commands").c_str());
    }
    EXPECT_NE(trace().find("engine: Scripted 0.1"), std::string::npos) << trace();
    EXPECT_NE(trace().find("gtp <- # thinking about it"), std::string::npos) << trace();
}

TEST_F(GtpSession, AsWhiteTheFirstGenmoveGoesOutAtOnce) {
    ::setenv("DAZIDO_KOMI", "0.5", 1);
    ASSERT_TRUE(open("--moves E5,C3 --think 300", 9)) << error_;
    ASSERT_TRUE(game_->newgame(2)) << game_->error();
    // newgame returned before the engine answered (it thinks for 300 ms).
    int x = 0, y = 0;
    EXPECT_FALSE(game_->receivexy(&x, &y));
    for (int i = 0; i < 200 && commands().find("genmove") == std::string::npos; ++i)
        ::usleep(10000);
    EXPECT_NE(commands().find("komi 0.5\n8 genmove black\n"), std::string::npos) << commands();
    ASSERT_TRUE(wait_move(x, y)) << trace();
    EXPECT_EQ(x * 100 + y, 505);
    EXPECT_FALSE(game_->sendxy(5, 5));  // our board knows the point is taken
    EXPECT_NE(game_->error().find("occupied"), std::string::npos) << game_->error();
    ASSERT_TRUE(game_->sendxy(9, 9)) << game_->error();
    ASSERT_TRUE(wait_move(x, y));
    EXPECT_EQ(x * 100 + y, 303);
    EXPECT_NE(read_file(dir_ + "/game.sgf").find("SZ[9]KM[0.5];B[ee];W[ia];B[cg]"),
              std::string::npos)
        << read_file(dir_ + "/game.sgf");
}

TEST_F(GtpSession, ARefusedMoveGivesTheEnginesWordsAndChangesNothing) {
    ASSERT_TRUE(open("--moves Q16 --refuse D4")) << error_;
    ASSERT_TRUE(game_->newgame(1));
    EXPECT_FALSE(game_->sendxy(4, 4));
    EXPECT_EQ(game_->error(), "the engine refused \"play black D4\": illegal move");
    EXPECT_FALSE(game_->line_gone());
    // No genmove followed the refusal, and the point is still free.
    EXPECT_EQ(commands().find("genmove"), std::string::npos) << commands();
    ASSERT_TRUE(game_->sendxy(3, 3)) << game_->error();
    int x = 0, y = 0;
    ASSERT_TRUE(wait_move(x, y));
    EXPECT_EQ(x * 100 + y, 1616);
    EXPECT_FALSE(game_->sendxy(4, 4));  // still refused by the engine
    ASSERT_TRUE(game_->sendxy(17, 3)) << game_->error();
}

TEST_F(GtpSession, ResignEndsTheGameWithOneWarning) {
    ASSERT_TRUE(open("--moves Q16 --resign-after 1")) << error_;
    ASSERT_TRUE(game_->newgame(1));
    ASSERT_TRUE(game_->sendxy(4, 4));
    int x = 0, y = 0;
    ASSERT_TRUE(wait_move(x, y));
    ASSERT_TRUE(game_->sendxy(3, 3));
    EXPECT_FALSE(wait_move(x, y));  // ends when the game does
    EXPECT_EQ(notices_, "the engine resigned\n");
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(game_->receivexy(&x, &y));
    EXPECT_EQ(notices_, "the engine resigned\n");  // said once
    EXPECT_EQ(warnings(), "");
    EXPECT_FALSE(game_->line_gone());
    EXPECT_FALSE(game_->sendxy(5, 5));
    EXPECT_EQ(game_->error(), "the game is over: the engine resigned");
    EXPECT_NE(read_file(dir_ + "/game.sgf").find("KM[6.5]RE[B+R];B[dp];W[pd];B[cq])"),
              std::string::npos)
        << read_file(dir_ + "/game.sgf");
}

// Two passes end the game in either order, told at once in one line; the
// engine's count (final_score, where it lists it) goes into that line and
// the record's RE[]; the record names no rules, as none were agreed.
TEST_F(GtpSession, TwoPassesInEitherOrderAreToldWithTheEnginesCount) {
    struct Case {
        const char* final_score;  // the engine's answer; "" when it does not list it
        const char* told;         // what the line says between the end and the next step
        const char* result;       // RE[...] in the record, "" for none
    } cases[] = {
        {"", "", ""},
        {"W+7.5", "; the engine counts W+7.5", "RE[W+7.5]"},
        {"b+3", "; the engine counts B+3", "RE[B+3]"},
        {"0", "; the engine counts 0", "RE[0]"},
        {"?cannot score",
         "; the engine gave no count: the engine refused \"final_score\": cannot score", ""},
        {"seki", "; the engine's count \"seki\" is not a result", ""},
    };
    for (const bool we_pass_last : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(we_pass_last ? "we pass last, " : "the engine passes last, ") +
                         "final_score " + c.final_score);
            notices_.clear();
            std::string options = "--moves pass";
            if (*c.final_score) options += std::string(" --final-score '") + c.final_score + "'";
            ASSERT_TRUE(open(options, 9)) << error_;
            ASSERT_TRUE(game_->newgame(we_pass_last ? 2 : 1)) << game_->error();
            int x = -1, y = -1;
            if (we_pass_last) {
                ASSERT_TRUE(wait_move(x, y)) << trace();  // the engine's pass as Black
                EXPECT_EQ(notices_, "");
                ASSERT_TRUE(game_->sendxy(0, 0)) << game_->error();
            } else {
                ASSERT_TRUE(game_->sendxy(0, 0)) << game_->error();
                EXPECT_EQ(notices_, "");
                ASSERT_TRUE(wait_move(x, y)) << trace();
            }
            EXPECT_EQ(x * 100 + y, 0);
            // Said by the call that saw the second pass, before it returned.
            EXPECT_EQ(notices_, std::string("the game is over: both sides passed") + c.told +
                                    (we_pass_last ? "; no move will come: Escape ends the game\n"
                                                  : "; the next move typed is refused, which ends "
                                                    "the game\n"));
            EXPECT_EQ(game_->stage(), dazido::Game::Stage::passed);
            for (int i = 0; i < 5; ++i) EXPECT_FALSE(game_->receivexy(&x, &y));
            EXPECT_FALSE(game_->sendxy(3, 3));
            EXPECT_EQ(game_->error(), "the game is over: both sides passed");
            EXPECT_EQ(count_occurrences(notices_, "\n"), 1);
            EXPECT_EQ(warnings(), "");
            close();
            EXPECT_EQ(count_occurrences(commands(), "final_score"), *c.final_score ? 1 : 0)
                << commands();
            const std::string sgf = read_file(dir_ + "/game.sgf");
            EXPECT_EQ(sgf.find("RU["), std::string::npos) << sgf;
            if (*c.result)
                EXPECT_NE(sgf.find(std::string("KM[6.5]") + c.result + ";"), std::string::npos)
                    << sgf;
            else
                EXPECT_EQ(sgf.find("RE["), std::string::npos) << sgf;
            ::unlink((dir_ + "/commands").c_str());
        }
    }
}

// initcom's checks: each engine fails with its reason, at once.
TEST_F(GtpSession, StartRefusesWhatIsNotAGtp2EngineWithTheReason) {
    struct Case {
        const char* options;
        const char* reason;
    } cases[] = {
        {"--version 1", "the engine speaks GTP version \"1\"; version 2 is needed"},
        {"--lacks komi", "the engine does not know the GTP commands komi"},
        {"--lacks genmove", "the engine does not know the GTP commands genmove"},
        {"--echo", "the engine does not speak GTP: not a GTP response: \"1 protocol_version\""},
        {"--exit-on protocol_version", "the engine exited with status 3"},
        {"--exit-on protocol_version --stderr",  // its last words on standard error quoted
         "the engine exited with status 3: engine got protocol_version"},
        {"--wrong-id", "the engine answered command 2 where 1 (protocol_version) was due"},
        {"--garbage-on protocol_version", "the engine does not speak GTP: not a GTP response"},
    };
    dazido::SteadyClock clock;
    for (const auto& c : cases) {
        const auto began = clock.now_ms();
        EXPECT_FALSE(open(c.options, 19, 60000)) << c.options;
        EXPECT_NE(error_.find(c.reason), std::string::npos) << c.options << ": " << error_;
        // Not a wait for the 60 s limit: the answer decided it.
        EXPECT_LT(clock.now_ms() - began, 20000) << c.options;
        close();
    }
}

TEST_F(GtpSession, ACommandTheShellCannotRunIsSaidSo) {
    EXPECT_FALSE(open_command("/nonexistent/engine --gtp"));
    EXPECT_EQ(error_, "gtp: /nonexistent/engine: No such file or directory");
    // Told apart by the shell only: its words went where the engine's error
    // output goes, so the status is explained.
    EXPECT_FALSE(open_command("ENGINE_HOME=/tmp /nonexistent/engine --gtp"));
    EXPECT_EQ(error_,
              "the engine exited with status 127 (the shell found no such command): sh: 1: "
              "/nonexistent/engine: not found");
}

// What open_gtp makes of the settings, against a real engine: the notice
// comes after "a second" of DAZIDO_TEST_SECOND_MS, the give-up after
// DAZIDO_TIMEOUT. Only what load cannot change is asserted here (load can
// only make an engine answer later, and the wait is long enough to start
// one on a busy machine); the exact times are proved on the fake clock below.
TEST_F(GtpSession, TheFirstAnswerIsWaitedForUpToTheTimeout) {
    second_ms_ = 500;                                      // the wait is told after half a second
    ASSERT_TRUE(open("--wait 800", 19, 60000)) << error_;  // an engine loading its model
    close();
    EXPECT_EQ(notices_, "waiting for the GTP engine (gtp:" + engine_path + " --wait 800 --log " +
                            dir_ + "/commands) to answer (up to 60 s)\n");
    EXPECT_FALSE(open("--wait 3000", 19, 300));
    EXPECT_EQ(error_, "no answer from the engine within 0.3 s (DAZIDO_TIMEOUT)");
}

// An engine on a line of our own that answers every command, the first
// after `first_answer_ms` of the fake clock and the rest at once. A read
// that finds nothing moves the clock on by the time the reader would wait.
class SlowStartingEngine : public dazido::Transport {
  public:
    SlowStartingEngine(test_support::FakeClock& clock, std::int64_t first_answer_ms)
        : clock_(clock), first_due_(clock.now_ms() + first_answer_ms) {}

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        if (answers_.empty() || size == 0) {
            clock_.advance(std::max(timeout_ms, 1));
            return 0;
        }
        const std::int64_t due = answered_ == 0 ? first_due_ : clock_.now_ms();
        if (due > clock_.now_ms() + timeout_ms) {
            clock_.advance(std::max(timeout_ms, 1));
            return 0;
        }
        if (due > clock_.now_ms()) clock_.advance(due - clock_.now_ms());
        const std::string answer = answers_.front();
        answers_.erase(answers_.begin());
        ++answered_;
        // Answers are short: each fits the reader's buffer.
        std::copy(answer.begin(), answer.end(), buffer);
        return static_cast<long>(answer.size());
    }
    bool write(const std::uint8_t* data, std::size_t size) override {
        const std::string line(reinterpret_cast<const char*>(data), size);
        const std::string id = line.substr(0, line.find(' '));
        const std::string command =
            line.substr(line.find(' ') + 1, line.find('\n') - id.size() - 1);
        const std::string text = command == "protocol_version" ? "2"
                                 : command == "list_commands"
                                     ? "boardsize\nclear_board\nkomi\nplay\ngenmove"
                                     : "";
        answers_.push_back("=" + id + " " + text + "\n\n");
        return true;
    }
    void close() override {}

  private:
    test_support::FakeClock& clock_;
    std::int64_t first_due_;
    std::vector<std::string> answers_;
    int answered_ = 0;
};

// The first answer (an engine loading its model) is waited for up to the
// time-out; once the wait has lasted a second it is told, once.
TEST(GtpStart, TheFirstAnswerIsToldAfterASecondAndWaitedForUpToTheTimeout) {
    struct Case {
        std::int64_t answer_ms;  // when protocol_version is answered
        bool opens;
        bool told;
    } cases[] = {
        {0, true, false},   {1000, true, false}, {1001, true, true},
        {5000, true, true}, {5001, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answered after " + std::to_string(c.answer_ms) + " ms");
        test_support::FakeClock clock;
        const std::int64_t start = clock.now_ms();
        SlowStartingEngine engine(clock, c.answer_ms);
        dazido::GtpSettings settings;
        settings.first_answer_ms = 5000;
        settings.notice_after_ms = 1000;
        settings.engine = "gtp:engine";
        std::vector<std::int64_t> told_at;
        std::string told;
        std::string error;
        auto game = dazido::gtp_game(
            engine, clock, settings, nullptr, nullptr,
            [&](const std::string& text) {
                told_at.push_back(clock.now_ms() - start);
                told += text;
            },
            error);
        EXPECT_EQ(game != nullptr, c.opens) << error;
        if (!c.opens) {
            EXPECT_EQ(error, "no answer from the engine within 5 s (DAZIDO_TIMEOUT)");
            EXPECT_EQ(clock.now_ms() - start, 5000);
        }
        if (c.told) {
            EXPECT_EQ(told_at, std::vector<std::int64_t>{1000});
            EXPECT_EQ(told, "waiting for the GTP engine (gtp:engine) to answer (up to 5 s)");
        } else {
            EXPECT_TRUE(told_at.empty()) << told;
        }
    }
}

// A window resize, a stop and continue: the host's signal handlers (with
// SA_RESTART, which poll ignores) interrupt the waits on the engine's two
// outputs; every wait must still run to its real end.
TEST_F(GtpSession, SignalsDuringTheWaitsAreNoFailure) {
    static std::atomic<int> seen{0};
    struct sigaction sa {
    }, previous{};
    sa.sa_handler = [](int) { ++seen; };
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &previous);
    std::atomic<bool> stop{false};
    const pthread_t waiting = pthread_self();
    std::thread storm([&] {
        while (!stop) {
            pthread_kill(waiting, SIGWINCH);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Slow to start, slow to move, and chatty on its error output meanwhile.
    bool opened = open("--wait 300 --think 300 --stderr --moves Q16", 19, 5000);
    bool played = opened && game_->newgame(1) && game_->sendxy(4, 4);
    int x = 0, y = 0;
    bool moved = played && wait_move(x, y);
    stop = true;
    storm.join();
    sigaction(SIGWINCH, &previous, nullptr);
    EXPECT_TRUE(opened) << error_;
    EXPECT_TRUE(played) << (game_ ? game_->error() : "");
    EXPECT_TRUE(moved) << trace();
    EXPECT_EQ(x * 100 + y, 1616);
    // Again and again (how often depends on the machine's load).
    EXPECT_GE(seen.load(), 10);
}

TEST_F(GtpSession, AnEngineThatDiesOrBabblesMidGameIsALineFault) {
    struct Case {
        const char* options;
        const char* reason;
    } cases[] = {
        {"--exit-on genmove", "the engine exited with status 3"},
        {"--garbage-on genmove", "the engine does not speak GTP"},
        {"--moves Z9", "the engine's move \"Z9\" is not a point of the 19x19 board"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(open(c.options)) << error_;
        ASSERT_TRUE(game_->newgame(1));
        ASSERT_TRUE(game_->sendxy(4, 4)) << game_->error();
        int x = 0, y = 0;
        EXPECT_FALSE(wait_move(x, y));  // ends when the line goes
        EXPECT_TRUE(game_->line_gone()) << c.options;
        EXPECT_NE(game_->error().find(c.reason), std::string::npos) << game_->error();
        EXPECT_FALSE(game_->sendxy(3, 3));
        close();
    }
}

TEST_F(GtpSession, TheEnginesStandardErrorGoesIntoTheTraceOrTheNamedFile) {
    ASSERT_TRUE(open("--stderr")) << error_;
    close();
    EXPECT_NE(trace().find("engine stderr: engine got protocol_version"), std::string::npos)
        << trace();
    ::setenv("DAZIDO_GTP_STDERR", (dir_ + "/engine.log").c_str(), 1);
    ASSERT_TRUE(open("--stderr")) << error_;
    close();
    EXPECT_NE(read_file(dir_ + "/engine.log").find("engine got list_commands\n"),
              std::string::npos);
}

TEST_F(GtpSession, BadKomiAndTheLargestBoard) {
    ::setenv("DAZIDO_KOMI", "six", 1);
    EXPECT_FALSE(open(""));
    EXPECT_NE(error_.find("DAZIDO_KOMI=six"), std::string::npos) << error_;
    for (const char* komi : {"7.5", "0", "-3", "375"}) {
        ::setenv("DAZIDO_KOMI", komi, 1);
        EXPECT_TRUE(open("")) << komi << ": " << error_;
        close();
    }
    for (const char* komi : {"1.", ".5", "--1", "1000", "6,5"}) {
        ::setenv("DAZIDO_KOMI", komi, 1);
        EXPECT_FALSE(open("")) << komi;
    }
    ::unsetenv("DAZIDO_KOMI");
    ASSERT_TRUE(open("--moves A25", 25)) << error_;
    ASSERT_TRUE(game_->newgame(1));
    ASSERT_TRUE(game_->sendxy(25, 25));
    int x = 0, y = 0;
    ASSERT_TRUE(wait_move(x, y));
    EXPECT_EQ(x * 100 + y, 125);
    EXPECT_NE(commands().find("boardsize 25\n"), std::string::npos);
    EXPECT_NE(commands().find("play black Z25\n"), std::string::npos);
}

// Engines are commonly started with a cd, an environment variable or a
// wrapper script. Every form the shell accepts plays, and closecom ends
// everything the command started, even an engine that goes on after quit:
// the shell in front and the engine behind it, by their process group.
TEST_F(GtpSession, EveryShellFormPlaysAndLeavesNoProcessBehind) {
    ASSERT_EQ(::symlink(engine_path.c_str(), (dir_ + "/engine").c_str()), 0);
    {
        std::ofstream wrapper(dir_ + "/wrapper");
        // No exec: the script's shell stays between us and the engine.
        wrapper << "#!/bin/sh\n" << engine_path << " \"$@\"\necho wrapper done >&2\n";
    }
    ::chmod((dir_ + "/wrapper").c_str(), 0755);
    struct Case {
        const char* form;
        std::string command;  // ARGS stands for the engine's options
        bool engine_leads;    // no shell in between: the engine leads its group
    } cases[] = {
        {"plain", engine_path + " ARGS", true},
        {"cd", "cd " + dir_ + " && ./engine ARGS", false},
        {"assignment", "SCRIPTED_HOME=" + dir_ + " " + engine_path + " ARGS", false},
        {"and", "true && " + engine_path + " ARGS", false},
        {"sequence", "true; " + engine_path + " ARGS", false},
        {"subshell", "(" + engine_path + " ARGS)", false},
        {"pipeline", engine_path + " ARGS | cat", false},
        {"wrapper script", dir_ + "/wrapper ARGS", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string pid_file = dir_ + "/pid";
        ::unlink(pid_file.c_str());
        const std::string args = "--moves Q16 --linger --pid-file " + pid_file;
        c.command.replace(c.command.find("ARGS"), 4, args);
        ASSERT_TRUE(open_command(c.command)) << error_ << trace();
        ASSERT_TRUE(game_->newgame(1)) << game_->error();
        ASSERT_TRUE(game_->sendxy(4, 4)) << game_->error();
        int x = 0, y = 0;
        ASSERT_TRUE(wait_move(x, y)) << trace();
        EXPECT_EQ(x * 100 + y, 1616);
        long pid = 0, group = 0;
        std::ifstream(pid_file) >> pid >> group;
        ASSERT_GT(group, 1) << read_file(pid_file);
        if (c.engine_leads) {
            EXPECT_EQ(pid, group);
        }
        EXPECT_GE(alive_in_group(group), 1);
        close();
        EXPECT_EQ(left_in_group(group), 0) << "closecom left the engine or its shell running";
    }
}

// An engine that writes much on its standard error while nobody calls into
// the library (the person sits at the prompt) is never stopped in its write,
// wherever that output goes: it is read at all times.
TEST_F(GtpSession, TheEnginesStandardErrorIsReadWhileNobodyReadsTheLine) {
    for (const std::string destination : {"trace", "file", "nowhere"}) {
        SCOPED_TRACE(destination);
        if (destination == "file") ::setenv("DAZIDO_GTP_STDERR", (dir_ + "/engine.log").c_str(), 1);
        if (destination == "nowhere") trace_.close();
        ASSERT_TRUE(open("--moves Q16 --flood 1000000")) << error_;
        ASSERT_TRUE(game_->newgame(1)) << game_->error();
        ASSERT_TRUE(game_->sendxy(4, 4)) << game_->error();  // genmove goes out; nobody reads
        // A pipe holds 64 KiB: an engine whose error output is not read stops
        // there and never says it has written its megabyte.
        for (int i = 0; i < 1000 && commands().find("flooded") == std::string::npos; ++i)
            ::usleep(10000);
        EXPECT_NE(commands().find("flooded"), std::string::npos) << "stuck in its write";
        int x = 0, y = 0;
        ASSERT_TRUE(wait_move(x, y));
        EXPECT_EQ(x * 100 + y, 1616);
        close();
        ::unlink((dir_ + "/commands").c_str());
        ::unsetenv("DAZIDO_GTP_STDERR");
    }
    const std::string line = std::string(99, 'e') + "\n";
    EXPECT_EQ(count_occurrences(trace(), "engine stderr: " + line), 10000);
    EXPECT_EQ(count_occurrences(read_file(dir_ + "/engine.log"), line), 10000);
}
}  // namespace
