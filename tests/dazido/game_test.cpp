// SPDX-License-Identifier: MIT
// The one game over a protocol (Game), on a fake clock and a fake protocol:
// the checks every protocol shares, moves played, warned of and counted as
// passes; receivexy's read while nothing waits, its sleep once the line has
// gone, the end of a game told once. The protocols' own tests
// (gmp_protocol_test, gtp_test) drive it through whole exchanges.
#include "game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"

namespace {

using dazido::Game;
using dazido::GameEvents;
using dazido::Protocol;
using dazido::Stone;
using test_support::FakeClock;

constexpr int poll_ms = 10;
// The end by two passes as told after each side's last pass.
const std::string ended_by_us =
    "the game is over: both sides passed; no move will come: Escape ends the game";
const std::string ended_by_them =
    "the game is over: both sides passed; the next move typed is refused, which ends the game";

// A protocol whose peer takes every move at once and whose reads bring what
// the test queued.
class FakeProtocol : public Protocol {
  public:
    const char* opponent_word() const override { return "peer"; }
    bool refuses_moves_out_of_turn() const override { return strict; }
    bool begin(Stone) override { return begins || fail("no game"); }
    bool send_move(int x, int y) override {
        sent.emplace_back(x, y);
        if (refuses) return fail("refused");
        events().our_move_accepted(x, y);
        return true;
    }
    bool opponent_to_move() override {
        ++asked;
        return true;
    }
    std::string final_score(std::string& why_not) override {
        ++counted;
        why_not = why;
        return score;
    }
    void pump(int wait_ms) override {
        pumped.push_back(wait_ms);
        for (const auto& move : arriving) events().peer_moved(move.first, move.second);
        arriving.clear();
        if (closes) close_line("the line has closed");
    }
    // What the test makes the peer do.
    void arrives(int x, int y) { events().peer_moved(x, y); }
    void resigns() { events().peer_resigned(); }
    void asks_rules() { events().rules_agreed("Japanese"); }

    bool strict = false;
    bool begins = true;
    bool refuses = false;
    bool closes = false;
    int asked = 0;
    std::string score, why;                     // what final_score gives
    int counted = 0;                            // how often it was asked
    std::vector<int> pumped;                    // the wait of each read
    std::vector<std::pair<int, int>> arriving;  // what the next read brings
    std::vector<std::pair<int, int>> sent;
};

struct Fixture {
    FakeClock clock{5000};
    FakeProtocol* protocol = new FakeProtocol;
    Game game{std::unique_ptr<Protocol>(protocol), clock, 9, poll_ms, nullptr};
    std::vector<std::string> told;

    // We play Black unless told otherwise.
    explicit Fixture(int colour = 1) {
        game.on_notice([this](const std::string& text) { told.push_back(text); });
        EXPECT_TRUE(game.newgame(colour)) << game.error();
    }
    void arrives(int x, int y) { protocol->arrives(x, y); }
    // One receivexy; the pointers start at -1 so that a write shows.
    bool take(int& x, int& y) {
        x = y = -1;
        return game.receivexy(&x, &y);
    }
};

TEST(Game, HandsOutWaitingMovesInOrderWithoutReading) {
    Fixture f;
    f.arrives(3, 4);
    f.arrives(0, 0);
    int x, y;
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 4));
    f.protocol->closes = true;
    f.game.protocol().pump(0);  // the line goes
    ASSERT_TRUE(f.game.line_gone());
    ASSERT_TRUE(f.take(x, y));  // a move that came before the line went is still handed out
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    EXPECT_EQ(f.protocol->pumped.size(), 1u);  // only the test's own read
    EXPECT_EQ(f.clock.now_ms(), 5000);
}

TEST(Game, ReadsOnceForPollMsAndTakesAMoveThatCame) {
    Fixture f;
    int x, y;
    EXPECT_FALSE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));  // untouched without a move
    f.protocol->arriving = {{5, 6}, {7, 8}};
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 6));
    EXPECT_EQ(f.protocol->pumped, (std::vector<int>{poll_ms, poll_ms}));
    ASSERT_TRUE(f.take(x, y));  // the second move waited for the next call, read nothing
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(7, 8));
    EXPECT_EQ(f.protocol->pumped.size(), 2u);
}

// Once the line has gone nothing is read: the call sleeps out poll_ms, so
// that a caller polling in a loop does not spin; every other call fails with
// the reason the line went.
TEST(Game, OnlySleepsOnceTheLineHasGone) {
    Fixture f;
    f.protocol->closes = true;
    int x, y;
    EXPECT_FALSE(f.take(x, y));  // the read that finds the line gone
    EXPECT_TRUE(f.game.line_gone());
    EXPECT_EQ(f.game.error(), "the line has closed");
    const auto reads = f.protocol->pumped.size();
    const auto start = f.clock.now_ms();
    for (int call = 1; call <= 3; ++call) {
        EXPECT_FALSE(f.take(x, y));
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
        EXPECT_EQ(f.clock.now_ms(), start + call * poll_ms);
    }
    EXPECT_EQ(f.protocol->pumped.size(), reads);
    EXPECT_FALSE(f.game.sendxy(3, 3));
    EXPECT_EQ(f.game.error(), "the line has closed");
    EXPECT_TRUE(f.protocol->sent.empty());
}

// The end by two passes is told at once, whichever side passed last, with
// the opponent's count where it gives one (the record's result then), and
// once; moves that still wait are handed out after it.
TEST(Game, TellsTheEndByTwoPassesAtOnceInEitherOrder) {
    struct Case {
        const char* name;
        bool we_pass_last;
        std::string score, why;
        std::string told;
        const char* result;  // in the record
    } cases[] = {
        {"we pass last", true, "", "", ended_by_us, ""},
        {"they pass last", false, "", "", ended_by_them, ""},
        {"with a count", true, "W+7.5", "",
         "the game is over: both sides passed; the peer counts W+7.5; no move will come: Escape "
         "ends the game",
         "RE[W+7.5]"},
        {"asked, no count", false, "", "the engine gave no count: refused",
         "the game is over: both sides passed; the engine gave no count: refused; the next move "
         "typed is refused, which ends the game",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dazido::GameRecord record;
        std::string error;
        ASSERT_TRUE(record.start("", 9, error));  // kept in memory only
        FakeClock clock;
        auto* protocol = new FakeProtocol;
        Game game(std::unique_ptr<Protocol>(protocol), clock, 9, poll_ms, &record);
        std::vector<std::string> told;
        game.on_notice([&](const std::string& text) { told.push_back(text); });
        protocol->score = c.score;
        protocol->why = c.why;
        ASSERT_TRUE(game.newgame(1));
        int x = -1, y = -1;
        if (c.we_pass_last) {
            protocol->arriving = {{0, 0}};
            ASSERT_TRUE(game.receivexy(&x, &y));
            EXPECT_TRUE(told.empty());  // one pass is no end
            ASSERT_TRUE(game.sendxy(0, 0));
            EXPECT_EQ(told, std::vector<std::string>{c.told});  // before the next call
        } else {
            ASSERT_TRUE(game.sendxy(0, 0));
            EXPECT_TRUE(told.empty());
            protocol->arriving = {{0, 0}};
            ASSERT_TRUE(game.receivexy(&x, &y));  // the pass is still handed out
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
            EXPECT_EQ(told, std::vector<std::string>{c.told});  // before the pass
        }
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(game.receivexy(&x, &y));
        EXPECT_EQ(told.size(), 1u);  // told once
        EXPECT_EQ(protocol->counted, 1);
        EXPECT_FALSE(game.sendxy(3, 3));
        EXPECT_EQ(game.error(), "the game is over: both sides passed");
        EXPECT_EQ(game.stage(), Game::Stage::passed);
        const std::string sgf = record.text();
        if (*c.result)
            EXPECT_NE(sgf.find(c.result), std::string::npos) << sgf;
        else
            EXPECT_EQ(sgf.find("RE["), std::string::npos) << sgf;
    }

    Fixture not_ended;  // our pass after a move of the peer's ends nothing
    int x, y;
    not_ended.arrives(5, 5);
    ASSERT_TRUE(not_ended.take(x, y));
    ASSERT_TRUE(not_ended.game.sendxy(0, 0));
    EXPECT_FALSE(not_ended.game.both_passed());
    EXPECT_FALSE(not_ended.take(x, y));
    EXPECT_TRUE(not_ended.told.empty());
    EXPECT_EQ(not_ended.protocol->counted, 0);
}

// The record names rules only once the opponent has heard ours.
TEST(Game, TheRecordNamesRulesOnlyOnceTheyAreAgreed) {
    dazido::GameRecord record;
    std::string error;
    ASSERT_TRUE(record.start("", 9, error));
    FakeClock clock;
    auto* protocol = new FakeProtocol;
    Game game(std::unique_ptr<Protocol>(protocol), clock, 9, poll_ms, &record);
    ASSERT_TRUE(game.newgame(1));
    EXPECT_EQ(record.text().find("RU["), std::string::npos) << record.text();
    protocol->asks_rules();
    EXPECT_NE(record.text().find("SZ[9]RU[Japanese]"), std::string::npos) << record.text();
}

TEST(Game, NeedsNoListener) {
    FakeClock clock;
    auto* protocol = new FakeProtocol;
    Game game(std::unique_ptr<Protocol>(protocol), clock, 9, poll_ms, nullptr);
    ASSERT_TRUE(game.newgame(1));
    protocol->arrives(0, 0);
    ASSERT_TRUE(game.sendxy(0, 0));
    int x = -1, y = -1;
    ASSERT_TRUE(game.receivexy(&x, &y));
    EXPECT_FALSE(game.receivexy(&x, &y));
}

// Each move is played on the board, whoever made it; one the board refuses
// still arrives, with a warning; passes in a row are counted across both
// sides, and a move between them starts the count again.
TEST(Game, PlaysBothSidesMovesAndCountsPassesInARow) {
    Fixture f;
    ASSERT_TRUE(f.game.sendxy(3, 3));
    f.arrives(3, 3);  // onto our stone
    EXPECT_EQ(f.game.take_warnings(),
              std::vector<std::string>{"receivexy: the peer's move 3,3 looks illegal (point "
                                       "already occupied); passed on as received"});
    EXPECT_TRUE(f.game.take_warnings().empty());  // taken once
    int x, y;
    ASSERT_TRUE(f.take(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 3));
    EXPECT_EQ(f.game.board().at(3, 3), Stone::black);  // an occupied point stays as it was
    f.arrives(5, 5);
    EXPECT_EQ(f.game.board().at(5, 5), Stone::white);
    f.arrives(0, 0);
    ASSERT_TRUE(f.game.sendxy(4, 4));
    f.arrives(0, 0);
    EXPECT_FALSE(f.game.both_passed());
    ASSERT_TRUE(f.game.sendxy(0, 0));
    EXPECT_TRUE(f.game.both_passed());
}

// The checks every protocol shares, made before anything is sent, in this
// order: colour, a game already started, no game yet, the board.
TEST(Game, RefusesWhatNoProtocolCouldPlay) {
    FakeClock clock;
    auto* protocol = new FakeProtocol;
    Game game(std::unique_ptr<Protocol>(protocol), clock, 9, poll_ms, nullptr);
    struct Case {
        int colour;
        std::string error;
    };
    for (const Case& c : {Case{0, "colour 0: only 1 (Black) or 2 (White)"},
                          Case{3, "colour 3: only 1 (Black) or 2 (White)"}}) {
        EXPECT_FALSE(game.newgame(c.colour));
        EXPECT_EQ(game.error(), c.error);
    }
    EXPECT_FALSE(game.sendxy(3, 3));
    EXPECT_EQ(game.error(), "no game has started");
    protocol->begins = false;
    EXPECT_FALSE(game.newgame(1));
    EXPECT_EQ(game.error(), "no game");  // the protocol's words
    EXPECT_FALSE(game.started());
    protocol->begins = true;
    ASSERT_TRUE(game.newgame(1));
    EXPECT_FALSE(game.newgame(1));
    EXPECT_EQ(game.error(), "a game has already started on this line");
    for (const auto& move : std::vector<std::pair<int, int>>{{10, 1}, {0, 3}, {-1, 1}}) {
        EXPECT_FALSE(game.sendxy(move.first, move.second));
        EXPECT_NE(game.error().find(" refused: "), std::string::npos) << game.error();
    }
    EXPECT_TRUE(protocol->sent.empty());
    protocol->refuses = true;
    EXPECT_FALSE(game.sendxy(3, 3));
    EXPECT_EQ(game.error(), "refused");
    EXPECT_EQ(game.board().at(3, 3), Stone::empty);  // a refused move is not played
}

// Whose turn it is is kept by the game: Black first, then in turn. A
// protocol that refuses moves out of turn (GTP) has them refused before
// anything is sent, and a move still waiting to be taken counts as the
// opponent's turn; White asks the opponent for its first move at once.
TEST(Game, KeepsWhoseTurnItIs) {
    Fixture black;
    EXPECT_EQ(black.game.turn(), Stone::black);
    EXPECT_EQ(black.protocol->asked, 0);
    ASSERT_TRUE(black.game.sendxy(3, 3));
    EXPECT_EQ(black.game.turn(), Stone::white);
    EXPECT_EQ(black.protocol->asked, 1);
    ASSERT_TRUE(black.game.sendxy(4, 4));  // not refused: this protocol allows it

    Fixture white(2);
    EXPECT_EQ(white.protocol->asked, 1);
    white.protocol->strict = true;
    EXPECT_FALSE(white.game.sendxy(3, 3));
    EXPECT_EQ(white.game.error(), "move 3,3 refused: it is the peer's turn");
    white.arrives(5, 5);
    EXPECT_EQ(white.game.turn(), Stone::white);
    EXPECT_FALSE(white.game.sendxy(3, 3));  // the move waits to be taken
    int x, y;
    ASSERT_TRUE(white.take(x, y));
    ASSERT_TRUE(white.game.sendxy(3, 3)) << white.game.error();
    EXPECT_EQ(white.protocol->sent, (std::vector<std::pair<int, int>>{{3, 3}}));
}

TEST(Game, AResignationEndsTheGame) {
    Fixture f;
    f.protocol->resigns();
    EXPECT_TRUE(f.game.over());
    EXPECT_TRUE(f.game.resigned());
    EXPECT_EQ(f.told, std::vector<std::string>{"the peer resigned"});
    EXPECT_FALSE(f.game.sendxy(3, 3));
    EXPECT_EQ(f.game.error(), "the game is over: the peer resigned");
}

}  // namespace
