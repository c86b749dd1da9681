// SPDX-License-Identifier: MIT
// newgame, sendxy and receivexy over a socket pair against a scripted peer,
// on a fake clock: the exchanges GNU Go was seen to make, resends, giving up,
// duplicates, conflicts and a peer that goes away.
#include "gmp_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scripted_peer.h"

namespace {

using dazido::Game;
using dazido::gmp_game;
using dazido::GmpSettings;
using dazido_test::FakeClock;
using dazido_test::PairTransport;
using dazido_test::ScriptedPeer;

class GmpProtocolTest : public ::testing::Test {
  protected:
    GmpProtocolTest()
        : transport_(peer_, clock_),
          game_(gmp_game(transport_, clock_, settings(), nullptr, &record_)) {}

    // The peers of these scripts answer no board-size query (the size
    // exchange has tests of its own).
    static GmpSettings settings() {
        GmpSettings s;
        s.ask_board_size = false;
        s.ask_peer_colour = false;
        s.newgame_timeout_ms = 60000;
        return s;
    }

    void expect_script_played() {
        EXPECT_TRUE(peer_.script_done());
        EXPECT_TRUE(peer_.unexpected().empty()) << "first unexpected: " << peer_.unexpected()[0];
    }

    // Calls receivexy until a move comes, at most `calls` times.
    bool receive(int& x, int& y, int calls = 100) {
        for (int i = 0; i < calls; ++i)
            if (gmp_.receivexy(&x, &y)) return true;
        return false;
    }

    ScriptedPeer peer_;
    FakeClock clock_;
    PairTransport transport_;
    dazido::GameRecord record_;  // never started: kept in memory only
    std::unique_ptr<Game> game_;
    Game& gmp_ = *game_;
};

TEST_F(GmpProtocolTest, PlaysBlackAgainstGnuGoAsWhite) {
    // The exchange of a live game (GNU Go --color white), byte for byte.
    peer_.script({
        {"01 a1 a0 80", "03 ba b0 87"},              // NEWGAME      -> QUERY rules
        {"02 c3 c0 81", "00 b9 b0 89"},              // ANSWER 1     -> QUERY size
        {"01 d4 c0 93", "03 bb b0 88"},              // ANSWER 19    -> QUERY handicap
        {"02 c3 c0 81", "00 bb b0 8b"},              // ANSWER 1     -> QUERY colour
        {"01 c3 c0 82", "02 88 87 ff"},              // ANSWER Black -> OK: set-up complete
        {"00 ff d2 ad", "00 86 87 ff 01 92 d4 bd"},  // B Q16 -> OK, W D4
        {"02 88 87 ff", ""},                         // our OK of D4
        {"03 9c d0 c9", "03 89 87 ff"},              // B Q4 -> OK
    });
    ASSERT_TRUE(gmp_.newgame(1)) << gmp_.error();
    ASSERT_TRUE(gmp_.sendxy(16, 16)) << gmp_.error();
    int x = -1, y = -1;
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
    ASSERT_TRUE(gmp_.sendxy(16, 4)) << gmp_.error();
    expect_script_played();
    // GNU Go asked for the rules and played on: they are the game's.
    EXPECT_NE(record_.text().find("RU[Japanese]"), std::string::npos) << record_.text();
}

TEST_F(GmpProtocolTest, PlaysWhiteAgainstGnuGoAsBlack) {
    peer_.send("01 a1 a0 80");  // GNU Go proposes at start-up
    peer_.script({
        {"02 88 87 ff", "00 b7 b0 87"},              // OK            -> QUERY rules
        {"01 c2 c0 81", "03 bc b0 89"},              // ANSWER 1      -> QUERY size
        {"02 d5 c0 93", "00 b8 b0 88"},              // ANSWER 19     -> QUERY handicap
        {"01 c2 c0 81", "03 be b0 8b"},              // ANSWER 1      -> QUERY colour
        {"02 c3 c0 81", "01 87 87 ff 00 ff d2 ad"},  // ANSWER White -> OK, B Q16
        {"00 86 87 ff", ""},                         // our OK of Q16
        {"01 92 d4 bd", "02 88 87 ff"},              // W D4 -> OK
    });
    ASSERT_TRUE(gmp_.newgame(2)) << gmp_.error();
    int x = -1, y = -1;
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
    ASSERT_TRUE(gmp_.sendxy(4, 4)) << gmp_.error();
    expect_script_played();
}

TEST_F(GmpProtocolTest, BlackTakesAGameThePeerAlreadyProposed) {
    // GNU Go with no fixed colour proposes first; Black accepts and answers.
    peer_.send("01 a1 a0 80");
    peer_.script({
        {"02 88 87 ff", "00 b7 b0 87"},
        {"01 c2 c0 81", "03 bc b0 89"},
        {"02 d5 c0 93", "00 b8 b0 88"},
        {"01 c2 c0 81", "03 be b0 8b"},
        {"02 c4 c0 82", "01 87 87 ff"},  // ANSWER 2: we are Black
    });
    ASSERT_TRUE(gmp_.newgame(1)) << gmp_.error();
    expect_script_played();
    // A copy of the library as the proposer asks nothing: a short silence ends
    // the set-up.
    ScriptedPeer quiet_peer;
    FakeClock clock;
    PairTransport transport(quiet_peer, clock);
    auto quiet_game = gmp_game(transport, clock, settings());
    Game& quiet = *quiet_game;
    quiet_peer.send("01 a1 a0 80");
    quiet_peer.script({{"02 88 87 ff", ""}});
    std::int64_t start = clock.now_ms();
    ASSERT_TRUE(quiet.newgame(1)) << quiet.error();
    EXPECT_GE(clock.now_ms() - start, GmpSettings().settle_ms);
}

TEST_F(GmpProtocolTest, ResendsAnUnansweredMoveAfterTheMeasuredRoundTrip) {
    // GNU Go's set-up, answered at once: each of its queries acknowledges our
    // answer to the one before, so the link learns a short round trip.
    peer_.script({
        {"01 a1 a0 80", "03 ba b0 87"},
        {"02 c3 c0 81", "00 b9 b0 89"},
        {"01 d4 c0 93", "03 bb b0 88"},
        {"02 c3 c0 81", "00 bb b0 8b"},
        {"01 c3 c0 82", "02 88 87 ff"},
        {"00 ff d2 ad", ""},             // lost
        {"00 ff d2 ad", ""},             // lost again
        {"00 ff d2 ad", "00 86 87 ff"},  // the second resend gets through
    });
    ASSERT_TRUE(gmp_.newgame(1));
    std::int64_t start = clock_.now_ms();
    ASSERT_TRUE(gmp_.sendxy(16, 16)) << gmp_.error();
    // The shortest wait, 50 ms, then doubled: copies at 50 and 150 ms.
    EXPECT_EQ(clock_.now_ms() - start, 150);
    expect_script_played();
}

TEST_F(GmpProtocolTest, SendGivesUpAfterThirtySecondsOfSilence) {
    peer_.script({{"01 a1 a0 80", "02 88 87 ff"}});
    ASSERT_TRUE(gmp_.newgame(1));
    std::int64_t start = clock_.now_ms();
    EXPECT_FALSE(gmp_.sendxy(16, 16));
    EXPECT_EQ(clock_.now_ms() - start, 30000);
    EXPECT_NE(gmp_.error().find("no acknowledgement"), std::string::npos) << gmp_.error();
    // The NEWGAME (whose acknowledgement says nothing of the line), then the
    // move: its first copy, copies from the first wait doubled (200, 600,
    // 1400 and 3000 ms), then one every 3 s up to 30 s, the limit included.
    peer_.pump();
    EXPECT_EQ(peer_.heard().size(), 1u + 1u + 4u + 9u);
    EXPECT_NE(gmp_.error().find("(13 resends)"), std::string::npos) << gmp_.error();
}

TEST_F(GmpProtocolTest, NewgameGivesUpWhenThePeerStaysSilent) {
    std::int64_t start = clock_.now_ms();
    EXPECT_FALSE(gmp_.newgame(2));
    EXPECT_EQ(clock_.now_ms() - start, 60000);
    EXPECT_NE(gmp_.error().find("within 60 s"), std::string::npos) << gmp_.error();
    EXPECT_TRUE(peer_.heard().empty());  // White says nothing while waiting

    ScriptedPeer other;
    FakeClock clock;
    PairTransport transport(other, clock);
    auto black_game = gmp_game(transport, clock, settings());
    Game& black = *black_game;
    // The peer answers our proposal with one of its own (a second Black).
    other.script({{"01 a1 a0 80", "01 a1 a0 80"}});
    EXPECT_FALSE(black.newgame(1));
    EXPECT_NE(black.error().find("we play Black and the peer plays Black too"), std::string::npos)
        << black.error();
}

// The limits as the messages give them, shortened by the test aid or not.
TEST(DurationText, ReadsAsTheLimitWas) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {60000, "60 s"}, {30000, "30 s"}, {1500, "1.5 s"}, {200, "0.2 s"},
        {600, "0.6 s"},  {50, "50 ms"},   {1, "1 ms"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(dazido::duration_text(ms), text) << ms;
}

TEST_F(GmpProtocolTest, DeliversEachMoveOnceAndIgnoresBrokenPackets) {
    peer_.send("01 a1 a0 80");
    peer_.script({{"02 88 87 ff", ""}});
    ASSERT_TRUE(gmp_.newgame(2));
    // B Q16 with a bad checksum, then intact twice (our OK was "lost").
    peer_.send("00 f0 d2 ad 00 ff d2 ad 00 ff d2 ad");
    int x = 0, y = 0;
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
    EXPECT_FALSE(receive(x, y, 5));
    // Two OKs, for the move and for its duplicate; nothing for the broken copy.
    EXPECT_EQ(peer_.heard(),
              (std::vector<std::string>{"02 88 87 ff", "00 86 87 ff", "00 86 87 ff"}));
}

TEST_F(GmpProtocolTest, ReceiveSendsNothingWhileIdle) {
    peer_.send("01 a1 a0 80");
    peer_.script({{"02 88 87 ff", ""}});
    ASSERT_TRUE(gmp_.newgame(2));
    int x = 0, y = 0;
    std::int64_t start = clock_.now_ms();
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(gmp_.receivexy(&x, &y));
    // Each idle call waits its 10 ms; none writes a byte.
    EXPECT_EQ(clock_.now_ms() - start, 10000);
    EXPECT_EQ(peer_.heard().size(), 1u);
}

TEST_F(GmpProtocolTest, RefusesIllegalMovesWithoutSendingThem) {
    peer_.script({{"01 a1 a0 80", "02 88 87 ff"}, {"00 ff d2 ad", "00 86 87 ff"}});
    EXPECT_FALSE(gmp_.sendxy(16, 16));  // before newgame
    ASSERT_TRUE(gmp_.newgame(1));
    ASSERT_TRUE(gmp_.sendxy(16, 16));
    // Out of turn: refused at once, as on a gtp: line, nothing sent.
    const std::int64_t before = clock_.now_ms();
    EXPECT_FALSE(gmp_.sendxy(4, 16));
    EXPECT_EQ(gmp_.error(), "move 4,16 refused: it is the peer's turn");
    EXPECT_EQ(clock_.now_ms(), before);
    peer_.send("01 92 d4 bd");  // W D4
    peer_.script({{"02 88 87 ff", ""}});
    int x = 0, y = 0;
    ASSERT_TRUE(receive(x, y));
    struct Case {
        int x, y;
        const char* reason;
    } cases[] = {{16, 16, "occupied"},
                 {4, 4, "occupied"},
                 {20, 1, "off the board"},
                 {0, 7, "off the board"},
                 {-1, -1, "off the board"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(gmp_.sendxy(c.x, c.y));
        EXPECT_NE(gmp_.error().find(c.reason), std::string::npos) << gmp_.error();
    }
    peer_.pump();
    EXPECT_EQ(peer_.heard().size(), 3u);  // NEWGAME, Q16, the OK of D4
    EXPECT_FALSE(gmp_.newgame(3));
    // The next legal move still goes.
    peer_.script({{"03 9c d0 c9", "03 89 87 ff"}});  // B Q4 -> OK
    EXPECT_TRUE(gmp_.sendxy(16, 4)) << gmp_.error();
    expect_script_played();
}

TEST_F(GmpProtocolTest, TwoPassesInARowEndTheGame) {
    peer_.script({{"01 a1 a0 80", "02 88 87 ff"},
                  {"00 d0 d0 80", "00 86 87 ff 01 d5 d4 80"},  // B pass -> OK, W pass
                  {"02 88 87 ff", ""}});
    std::vector<std::string> told;
    gmp_.on_notice([&](const std::string& text) { told.push_back(text); });
    ASSERT_TRUE(gmp_.newgame(1));
    ASSERT_TRUE(gmp_.sendxy(0, 0));
    int x = -1, y = -1;
    // The peer's pass came with the OK of ours: told at once, before the
    // pass is handed out and the program prompts for a move.
    EXPECT_EQ(told, std::vector<std::string>{"the game is over: both sides passed; the next move "
                                             "typed is refused, which ends the game"});
    // GNU Go acknowledges nothing after the second pass: refuse at once
    // rather than wait out the resends.
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(gmp_.sendxy(4, 4));
    EXPECT_NE(gmp_.error().find("game is over"), std::string::npos) << gmp_.error();
    peer_.pump();
    expect_script_played();
    EXPECT_EQ(peer_.heard().size(), 3u);
    EXPECT_EQ(told.size(), 1u);
    // No rules were asked for, so none are recorded; GMP has no count.
    EXPECT_EQ(record_.text().find("RU["), std::string::npos) << record_.text();
    EXPECT_EQ(record_.text().find("RE["), std::string::npos) << record_.text();
}

TEST_F(GmpProtocolTest, ReportsAPeerThatGoesAway) {
    peer_.script({{"01 a1 a0 80", "02 88 87 ff"}});
    ASSERT_TRUE(gmp_.newgame(1));
    peer_.hang_up();
    EXPECT_FALSE(gmp_.sendxy(16, 16));
    EXPECT_NE(gmp_.error().find("closed"), std::string::npos) << gmp_.error();
    int x = 0, y = 0;
    std::int64_t start = clock_.now_ms();
    EXPECT_FALSE(gmp_.receivexy(&x, &y));
    EXPECT_TRUE(gmp_.line_gone());
    EXPECT_EQ(clock_.now_ms() - start, 10);  // a gone line still paces the caller
}

TEST_F(GmpProtocolTest, WhiteResendsItsMoveAfterYieldingInAConflict) {
    peer_.send("01 a1 a0 80");
    peer_.script({
        {"02 88 87 ff", "00 ff d2 ad"},  // OK -> B Q16
        {"00 86 87 ff", ""},             // our OK of Q16
        // Our W D4 crosses the peer's QUERY 0 (which does not acknowledge it).
        {"01 92 d4 bd", "01 b1 b0 80"},
        {"03 c4 c0 81", "03 89 87 ff"},  // we yield: ANSWER 1 -> OK
        {"02 93 d4 bd", "01 87 87 ff"},  // and send ours again, now acknowledged
    });
    ASSERT_TRUE(gmp_.newgame(2));
    int x = 0, y = 0;
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
    ASSERT_TRUE(gmp_.sendxy(4, 4)) << gmp_.error();
    EXPECT_EQ(gmp_.board().at(4, 4), dazido::Stone::white);
    expect_script_played();
}

// The side that passed last would wait for a move that never comes: its
// sendxy tells so at once, and only once.
TEST_F(GmpProtocolTest, TellsTheLastPasserOnceThatTheGameIsOver) {
    std::vector<std::string> told;
    gmp_.on_notice([&](const std::string& text) { told.push_back(text); });
    peer_.script({{"01 a1 a0 80", "02 88 87 ff"},
                  {"00 ff d2 ad", "00 86 87 ff 01 d5 d4 80"},  // B Q16 -> OK, W pass
                  {"02 88 87 ff", ""},                         // our OK of the pass
                  {"03 d3 d0 80", "03 89 87 ff"}});            // B pass -> OK
    ASSERT_TRUE(gmp_.newgame(1));
    ASSERT_TRUE(gmp_.sendxy(16, 16)) << gmp_.error();
    int x = -1, y = -1;
    ASSERT_TRUE(receive(x, y));
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(receive(x, y, 5));
    EXPECT_TRUE(told.empty()) << told[0];  // one pass is no end
    ASSERT_TRUE(gmp_.sendxy(0, 0)) << gmp_.error();
    const std::vector<std::string> over = {
        "the game is over: both sides passed; no move will come: Escape ends the game"};
    EXPECT_EQ(told, over);
    EXPECT_FALSE(receive(x, y, 200));
    EXPECT_EQ(told, over);
    expect_script_played();
}

// A second into a wait for the peer's game, newgame says once what it waits
// for, then waits out its limit; a game that comes sooner is never announced.
TEST(LinkNotices, NewgameTellsOnceWhatItWaitsFor) {
    for (int colour : {1, 2}) {
        ScriptedPeer silent;
        FakeClock clock;
        PairTransport transport(silent, clock);
        GmpSettings settings;
        settings.wait_notice = "waiting for a peer on /dev/ttyS0";
        auto link_game = gmp_game(transport, clock, settings);
        Game& link = *link_game;
        const std::int64_t start = clock.now_ms();
        std::vector<std::int64_t> when;
        std::vector<std::string> told;
        link.on_notice([&](const std::string& text) {
            when.push_back(clock.now_ms() - start);
            told.push_back(text);
        });
        EXPECT_FALSE(link.newgame(colour));
        EXPECT_EQ(clock.now_ms() - start, 60000);
        ASSERT_EQ(told, std::vector<std::string>{"waiting for a peer on /dev/ttyS0 (up to 60 s)"})
            << "colour " << colour;
        EXPECT_GE(when[0], 1000);
        EXPECT_LT(when[0], 1200);
    }
    ScriptedPeer peer;
    FakeClock clock;
    PairTransport transport(peer, clock);
    GmpSettings settings;
    settings.wait_notice = "waiting for a peer on /dev/ttyS0";
    auto white_game = gmp_game(transport, clock, settings);
    Game& white = *white_game;
    std::vector<std::string> told;
    white.on_notice([&](const std::string& text) { told.push_back(text); });
    clock.advance(5000);  // time before newgame does not count
    peer.send("01 a1 a0 80");
    // OK; after a quiet moment, QUERY size -> ANSWER 19; OK.
    peer.script({{"02 88 87 ff", ""}, {"03 bc b0 89", "02 d5 c0 93"}, {"03 89 87 ff", ""}});
    ASSERT_TRUE(white.newgame(2)) << white.error();
    EXPECT_TRUE(told.empty()) << told[0];
}

// A listening line whose peer connects late, never, or cannot be waited for.
class LateListener : public PairTransport {
  public:
    LateListener(ScriptedPeer& peer, FakeClock& clock, std::int64_t connects_after_ms, bool breaks)
        : PairTransport(peer, clock), clock_(clock), left_ms_(connects_after_ms), breaks_(breaks) {}
    bool await_peer(int timeout_ms) override {
        asked.push_back(timeout_ms);
        if (breaks_) {
            error_ = "listen:127.0.0.1:5001: Bad file descriptor";
            peer_wait_timed_out_ = false;
            return false;
        }
        std::int64_t waited = std::min<std::int64_t>(timeout_ms, left_ms_);
        clock_.advance(waited);
        left_ms_ -= waited;
        peer_wait_timed_out_ = left_ms_ > 0;
        if (left_ms_ > 0) error_ = "no peer connected to listen:127.0.0.1:5001 within 1 s";
        return left_ms_ == 0;
    }
    std::vector<int> asked;

  private:
    FakeClock& clock_;
    std::int64_t left_ms_;
    bool breaks_;
};

TEST(LinkNotices, ListeningLineTellsItsAddressWhenThePeerIsLate) {
    const std::string listening = "listening on 127.0.0.1:5001 for a peer (up to 60 s)";
    struct Case {
        const char* name;
        std::int64_t connects_after_ms;
        bool breaks;
        bool starts;
        std::vector<int> asked;
        std::vector<std::string> told;
        const char* error;
    } cases[] = {
        {"in time", 500, false, true, {1000}, {}, ""},
        {"late", 5000, false, true, {1000, 59000}, {listening}, ""},
        {"never",
         100000,
         false,
         false,
         {1000, 59000},
         {listening},
         "no peer connected within 60 s"},
        {"broken", 0, true, false, {1000}, {}, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer;
        FakeClock clock;
        LateListener transport(peer, clock, c.connects_after_ms, c.breaks);
        GmpSettings settings;
        settings.listen_notice = "listening on 127.0.0.1:5001 for a peer";
        auto white_game = gmp_game(transport, clock, settings);
        Game& white = *white_game;
        std::vector<std::string> told;
        white.on_notice([&](const std::string& text) { told.push_back(text); });
        peer.send("01 a1 a0 80");  // the peer proposes the game as it connects
        peer.script({{"02 88 87 ff", ""}, {"03 bc b0 89", "02 d5 c0 93"}, {"03 89 87 ff", ""}});
        EXPECT_EQ(white.newgame(2), c.starts) << c.name << ": " << white.error();
        EXPECT_EQ(transport.asked, c.asked) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
        EXPECT_NE(white.error().find(c.error), std::string::npos)
            << c.name << ": " << white.error();
    }
}

}  // namespace
