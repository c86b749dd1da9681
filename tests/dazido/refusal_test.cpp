// SPDX-License-Identifier: MIT
// What the two sides of a GMP line refuse each other, against a scripted peer
// on the fake clock: a DENY of our NEWGAME or MOVE fails the call and leaves
// the game as it was; the board's last point arrives and the next is
// refused; two sides that claim one colour never both start; and a command
// the call gave up on is never resent nor played by a late acknowledgement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_record.h"
#include "gmp_protocol.h"
#include "scripted_peer.h"

namespace {

using dazido::Game;
using dazido::GameRecord;
using dazido::GmpSettings;
using dazido::Stone;
using dazido_test::FakeClock;
using dazido_test::PairTransport;
using dazido_test::ScriptedPeer;

GmpSettings quiet_settings() {
    GmpSettings s;
    s.ask_board_size = false;  // the size exchange has tests of its own
    s.ask_peer_colour = false;
    return s;
}

// A game against a scripted peer, keeping its record in memory.
struct Bench {
    explicit Bench(const GmpSettings& settings = quiet_settings())
        : transport(peer, clock),
          owned(dazido::gmp_game(transport, clock, settings, nullptr, &record)),
          game(*owned) {
        std::string no_file;
        record.start("", settings.board_size, no_file);
    }
    bool receive(int& x, int& y, int calls = 100) {
        for (int i = 0; i < calls; ++i)
            if (game.receivexy(&x, &y)) return true;
        return false;
    }
    void expect_script_played(const std::string& name) {
        peer.pump();
        EXPECT_TRUE(peer.script_done()) << name << ": stopped after " << peer.heard().size();
        EXPECT_TRUE(peer.unexpected().empty()) << name << ": " << peer.unexpected()[0];
    }
    ScriptedPeer peer;
    FakeClock clock;
    PairTransport transport;
    GameRecord record;
    std::unique_ptr<Game> owned;
    Game& game;
};

// The peer answers our NEWGAME, or our MOVE as Black or as White, with DENY.
// The call gives zero and names the refusal; board, record and turn are as
// before, so the same move can go again (and this time is taken).
TEST(Refusals, ADenyFailsTheCallAndLeavesBoardRecordAndTurn) {
    struct Case {
        const char* name;
        int colour;
        const char* proposal;  // the peer's NEWGAME, sent first, or ""
        std::vector<ScriptedPeer::Step> script;
        const char* before_move;  // the peer's move before ours, or ""
        int x, y;                 // our move, or 0,0 for the NEWGAME row
        const char* error;
        std::vector<ScriptedPeer::Step> again;  // the same move again, acknowledged
    } cases[] = {
        {"DENY of NEWGAME",
         1,
         "",
         {{"01 a1 a0 80", "03 93 90 80"}, {"03 89 87 ff", ""}},
         "",
         0,
         0,
         "the peer refused the game (it answered our NEWGAME with DENY)",
         {}},
        {"DENY of Black's MOVE",
         1,
         "",
         {{"01 a1 a0 80", "02 88 87 ff"}, {"00 ff d2 ad", "01 91 90 80"}, {"02 88 87 ff", ""}},
         "",
         16,
         16,
         "the peer refused the move 16,16 (it answered with DENY)",
         {{"03 82 d2 ad", "03 89 87 ff"}}},
        {"DENY of White's MOVE",
         2,
         "01 a1 a0 80",
         {{"02 88 87 ff", ""},
          {"00 86 87 ff", ""},
          {"01 92 d4 bd", "03 93 90 80"},
          {"03 89 87 ff", ""}},
         "00 ff d2 ad",
         4,
         4,
         "the peer refused the move 4,4 (it answered with DENY)",
         {{"02 93 d4 bd", "01 87 87 ff"}}},
    };
    for (const auto& c : cases) {
        Bench bench;
        if (*c.proposal) bench.peer.send(c.proposal);
        bench.peer.script(c.script);
        const bool newgame_row = c.x == 0;
        ASSERT_EQ(bench.game.newgame(c.colour), !newgame_row)
            << c.name << ": " << bench.game.error();
        int x = 0, y = 0;
        if (*c.before_move) {
            bench.peer.send(c.before_move);
            ASSERT_TRUE(bench.receive(x, y)) << c.name;
        }
        const std::string record_before = bench.record.text();
        if (!newgame_row) {
            const std::int64_t start = bench.clock.now_ms();
            EXPECT_FALSE(bench.game.sendxy(c.x, c.y)) << c.name;
            EXPECT_LT(bench.clock.now_ms() - start, 1000) << c.name;  // at once, not timed out
        }
        EXPECT_EQ(bench.game.error(), c.error) << c.name;
        EXPECT_EQ(bench.record.text(), record_before) << c.name;
        if (!newgame_row) {
            EXPECT_EQ(bench.game.board().at(c.x, c.y), Stone::empty) << c.name;
        }
        EXPECT_FALSE(bench.receive(x, y, 5)) << c.name;  // nothing resent, nothing invented
        bench.expect_script_played(c.name);
        if (newgame_row) continue;
        bench.peer.script(c.again);
        EXPECT_TRUE(bench.game.sendxy(c.x, c.y)) << c.name << ": " << bench.game.error();
        EXPECT_NE(bench.game.board().at(c.x, c.y), Stone::empty) << c.name;
        EXPECT_NE(bench.record.text(), record_before) << c.name;
        bench.expect_script_played(c.name);
    }
}

// The board's edge on the receiving side: the last point, N*N, arrives as
// N,N; the point after it is refused with a DENY and no move is handed on.
TEST(Refusals, TheBoardsLastPointArrivesAndTheNextIsDenied) {
    struct Case {
        int size;
        const char* last;   // MOVE B N*N, s=0 a=0
        const char* after;  // MOVE B N*N+1
    } cases[] = {
        {9, "00 a1 d0 d1", "00 a2 d0 d2"},
        {13, "00 fa d1 a9", "00 fb d1 aa"},
        {19, "00 bb d2 e9", "00 bc d2 ea"},
        {22, "00 b7 d3 e4", "00 b8 d3 e5"},
    };
    for (const auto& c : cases) {
        for (bool beyond : {false, true}) {
            GmpSettings settings = quiet_settings();
            settings.board_size = c.size;
            settings.board_size_set = true;
            Bench bench(settings);
            bench.peer.send("01 a1 a0 80");
            bench.peer.script({{"02 88 87 ff", beyond ? c.after : c.last},
                               beyond ? ScriptedPeer::Step{"01 91 90 80", "02 88 87 ff"}
                                      : ScriptedPeer::Step{"00 86 87 ff", ""}});
            ASSERT_TRUE(bench.game.newgame(2)) << c.size << ": " << bench.game.error();
            int x = 0, y = 0;
            EXPECT_EQ(bench.receive(x, y, 10), !beyond) << c.size;
            if (!beyond) {
                EXPECT_EQ(x, c.size);
                EXPECT_EQ(y, c.size);
            }
            bench.expect_script_played(std::to_string(c.size));
            EXPECT_TRUE(bench.game.take_warnings().empty()) << c.size;
        }
    }
}

// Two sides that claim one colour never both start: each newgame gives zero
// with one line naming both colours, however the two learn it. The rows with
// a start show the colour exchange when the colours differ.
TEST(Colours, TwoSidesOfOneColourNeverBothStart) {
    struct Case {
        const char* name;
        int colour;
        const char* proposal;  // the peer's NEWGAME before ours, or ""
        std::vector<ScriptedPeer::Step> script;
        bool ask_size;
        const char* error;  // "" when the game starts
    } cases[] = {
        // White waits, then asks; the peer is a White too: its answer is refused.
        {"two Whites, the peer answers White",
         2,
         "",
         {{"01 bc b0 8b", "03 c4 c0 81"}, {"02 92 90 80", "01 87 87 ff"}},
         false,
         "we play White and the peer plays White too (it says so): one side must play Black"},
        // Two copies waiting as White ask each other at the same moment.
        {"two Whites ask at once",
         2,
         "",
         {{"01 bc b0 8b", "01 bc b0 8b"}},
         false,
         "we play White and the peer plays White too (it waits for a game as we do): one side "
         "must play Black"},
        // Black proposes, the peer OKs; Black asks its colour: Black too.
        {"two Blacks, the peer answers Black",
         1,
         "",
         {{"01 a1 a0 80", "02 88 87 ff"},
          {"00 bb b0 8b", "01 c3 c0 82"},
          {"03 93 90 80", "03 89 87 ff"}},
         false,
         "we play Black and the peer plays Black too (it says so): one side must play White"},
        // The peer proposed; it asks our colour and refuses our answer.
        {"two Blacks, the peer refuses ours",
         1,
         "01 a1 a0 80",
         {{"02 88 87 ff", "00 bb b0 8b"}, {"01 c3 c0 82", "03 93 90 80"}, {"03 89 87 ff", ""}},
         false,
         "we play Black and the peer plays Black too (it refused our answer to its colour "
         "question): one side must play White"},
        // Both propose at once and each keeps its own.
        {"two Blacks propose at once",
         1,
         "",
         {{"01 a1 a0 80", "01 a1 a0 80"}, {"01 a1 a0 80", "01 a1 a0 80"}},
         false,
         "we play Black and the peer plays Black too (it proposed a game too, and insists on "
         "it): one side must play White"},
        // GNU Go told Black: it asks our colour and leaves on our answer.
        {"GNU Go as Black leaves",
         1,
         "01 a1 a0 80",
         {{"02 88 87 ff", "00 bb b0 8b"}, {"01 c3 c0 82", "", true}},
         false,
         "during the set-up: the peer closed the line right after we told it we play Black; it "
         "most likely plays Black too"},
        // White asks; the peer is Black and then proposes.
        {"White and Black",
         2,
         "",
         {{"01 bc b0 8b", "03 c5 c0 82"}, {"03 89 87 ff", "02 a2 a0 80"}, {"01 87 87 ff", ""}},
         false,
         ""},
        // Black asks; the peer is White; the size question acknowledges its
        // answer, and the OK of the size answer ends the set-up.
        {"Black and White, then the size",
         1,
         "",
         {{"01 a1 a0 80", "02 88 87 ff"},
          {"00 bb b0 8b", "01 c2 c0 81"},
          {"03 bc b0 89", "02 d5 c0 93"},
          {"01 87 87 ff", ""}},
         true,
         ""},
    };
    for (const auto& c : cases) {
        GmpSettings settings = quiet_settings();
        settings.ask_peer_colour = true;
        settings.ask_board_size = c.ask_size;
        Bench bench(settings);
        if (*c.proposal) bench.peer.send(c.proposal);
        bench.peer.script(c.script);
        const std::int64_t start = bench.clock.now_ms();
        EXPECT_EQ(bench.game.newgame(c.colour), !*c.error) << c.name << ": " << bench.game.error();
        EXPECT_EQ(bench.game.error(), c.error) << c.name;
        EXPECT_LT(bench.clock.now_ms() - start, 5000) << c.name;  // not a time limit
        bench.expect_script_played(c.name);
    }
}

// sendxy gives up on a move nobody acknowledges: the move is withdrawn. It
// is never sent again, and the OK that comes late plays nothing: the board,
// the record and the turn stay as they were, and the user is told that the
// peer has the move. When the line comes back and the peer never got it,
// the next sendxy goes after a probe and is taken.
TEST(Withdrawal, AMoveSendxyGaveUpOnIsNeitherResentNorPlayed) {
    for (bool late_ok : {true, false}) {
        Bench bench;
        bench.peer.script({{"01 a1 a0 80", "02 88 87 ff"}});
        ASSERT_TRUE(bench.game.newgame(1));
        EXPECT_FALSE(bench.game.sendxy(16, 16));
        EXPECT_NE(bench.game.error().find("no acknowledgement of 16,16"), std::string::npos);
        bench.peer.pump();
        const std::size_t copies = bench.peer.heard().size();
        const std::size_t unscripted = bench.peer.unexpected().size();  // the copies
        int x = 0, y = 0;
        EXPECT_FALSE(bench.receive(x, y, 1000));  // ten seconds of waiting
        bench.peer.pump();
        EXPECT_EQ(bench.peer.heard().size(), copies);  // never resent
        if (late_ok) {
            bench.peer.send("00 86 87 ff");
            EXPECT_FALSE(bench.receive(x, y, 5));
            EXPECT_EQ(bench.game.board().at(16, 16), Stone::empty);
            EXPECT_EQ(bench.record.text().find(";B["), std::string::npos);
            const auto warnings = bench.game.take_warnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("the peer took our MOVE after we had given up on it"),
                      std::string::npos)
                << warnings[0];
            continue;
        }
        // Probe QUERY 0 with the withdrawn bit; the peer takes it as new, so
        // it never had the move; then the move goes with the next bit.
        bench.peer.script(
            {{"00 b0 b0 80", "01 c2 c0 81"}, {"02 88 87 ff", ""}, {"03 82 d2 ad", "03 89 87 ff"}});
        EXPECT_TRUE(bench.game.sendxy(16, 16)) << bench.game.error();
        EXPECT_EQ(bench.game.board().at(16, 16), Stone::black);
        EXPECT_TRUE(bench.peer.script_done());
        EXPECT_EQ(bench.peer.unexpected().size(), unscripted);
    }
}

}  // namespace
