// SPDX-License-Identifier: MIT
// The board-size exchange of the set-up, against a scripted peer on the fake
// clock: the side that does not know the peer's size asks; a size left unset
// follows the peer's, a size set that the peer does not share ends newgame
// with both sizes named, and a refused side asks in turn so that both ends
// learn the outcome. The peer here plays a copy of the library (it OKs the
// NEWGAME and asks nothing first), the peer that never noticed a mismatch.
#include <gtest/gtest.h>

#include "gmp_protocol.h"
#include "packet.h"
#include "scripted_peer.h"

namespace {

using dazido::Command;
using dazido::Game;
using dazido::gmp_game;
using dazido::GmpSettings;
using dazido_test::FakeClock;
using dazido_test::PairTransport;
using dazido_test::ScriptedPeer;

// One packet as hex: the sender's sequence bit, its echo of the other side's,
// the command and its value.
std::string packet(int seq, int ack, Command command, int value = 0) {
    if (command == Command::ok) value = dazido::ok_value;
    return dazido::hex(dazido::encode(
        dazido::Packet{seq != 0, ack != 0, command, static_cast<std::uint16_t>(value)}));
}

const Command newgame = Command::newgame, ok = Command::ok, query = Command::query,
              answer = Command::answer, deny = Command::deny, move = Command::move;
constexpr int size_query = 9;

struct SizeCase {
    const char* name;
    int colour;
    int ours;  // 0: DAZIDO_BOARDSIZE unset (19 by default)
    std::vector<ScriptedPeer::Step> script;
    bool starts;
    int board;          // the size the game is played on
    std::string told;   // the notice, or ""
    std::string error;  // newgame's error, or ""
    // Our first move, 5,3, as the peer must read it, and the peer's OK; or "".
    std::string first;
    std::string first_ok;
};

class BoardSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BoardSize, BothEndsPlayOneSizeOrNewgameSaysWhyNot) {
    const SizeCase& c = GetParam();
    ScriptedPeer peer;
    FakeClock clock;
    PairTransport transport(peer, clock);
    GmpSettings settings;
    settings.board_size = c.ours ? c.ours : 19;
    settings.board_size_set = c.ours != 0;
    settings.ask_peer_colour = false;  // the colour exchange has tests of its own
    auto gmp_side = gmp_game(transport, clock, settings);
    Game& gmp = *gmp_side;
    std::vector<std::string> told;
    gmp.on_notice([&](const std::string& text) { told.push_back(text); });
    if (c.colour == 2) peer.send(packet(1, 0, newgame));
    peer.script(c.script);

    const std::int64_t start = clock.now_ms();
    EXPECT_EQ(gmp.newgame(c.colour), c.starts) << gmp.error();
    EXPECT_LT(clock.now_ms() - start, 2000);  // settled at once, not by a time limit
    EXPECT_EQ(gmp.error(), c.error);
    EXPECT_EQ(told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    EXPECT_EQ(gmp.board().size(), c.board);
    peer.pump();  // the last word of a failed set-up has not been read yet
    EXPECT_TRUE(peer.script_done()) << "script stopped at step " << peer.heard().size();
    EXPECT_TRUE(peer.unexpected().empty()) << peer.unexpected()[0];
    if (!c.first.empty()) {
        // 5,3 lands where the peer, on its own board, reads 5,3.
        peer.script({{c.first, c.first_ok}});
        EXPECT_TRUE(gmp.sendxy(5, 3)) << gmp.error();
        EXPECT_EQ(peer.heard().back(), c.first);
    }
}

const std::string unset_9 = "the peer plays on 9x9: playing on 9x9 too (no board size is set here)";

const SizeCase size_cases[] = {
    // Black proposes; the peer OKs and asks nothing, so Black asks.
    {"BlackUnsetFollowsThePeer",
     1,
     0,
     {{packet(1, 0, newgame), packet(0, 1, ok)},
      {packet(0, 0, query, size_query), packet(1, 0, answer, 9)},
      {packet(0, 1, ok), ""}},
     true,
     9,
     unset_9,
     "",
     packet(1, 1, move, (3 - 1) * 9 + 5),
     packet(1, 1, ok)},
    {"BlackSetAndTheSameSize",
     1,
     9,
     {{packet(1, 0, newgame), packet(0, 1, ok)},
      {packet(0, 0, query, size_query), packet(1, 0, answer, 9)},
      {packet(0, 1, ok), ""}},
     true,
     9,
     "",
     "",
     "",
     ""},
    // Black set to 9, the peer answers 19: refused; the peer asks in turn,
    // and follows (it had no size set) or refuses too.
    {"BlackSetThePeerFollows",
     1,
     9,
     {{packet(1, 0, newgame), packet(0, 1, ok)},
      {packet(0, 0, query, size_query), packet(1, 0, answer, 19)},
      {packet(1, 1, deny), packet(1, 1, ok) + " " + packet(0, 1, query, size_query)},
      {packet(0, 0, answer, 9), packet(0, 0, ok)}},
     true,
     9,
     "",
     "",
     packet(1, 0, move, (3 - 1) * 9 + 5),
     packet(0, 1, ok)},
    {"BothSetAndDifferent",
     1,
     9,
     {{packet(1, 0, newgame), packet(0, 1, ok)},
      {packet(0, 0, query, size_query), packet(1, 0, answer, 19)},
      {packet(1, 1, deny), packet(1, 1, ok) + " " + packet(0, 1, query, size_query)},
      {packet(0, 0, answer, 9), packet(1, 0, deny)},
      {packet(0, 1, ok), ""}},
     false,
     9,
     "",
     "the board sizes differ: 9x9 here, 19x19 for the peer",
     "",
     ""},
    // White: the peer (a copy playing Black) asks first; White answers.
    {"WhiteAnswersAndThePeerAccepts",
     2,
     13,
     {{packet(0, 1, ok), packet(0, 0, query, size_query)},
      {packet(1, 0, answer, 13), packet(0, 1, ok)}},
     true,
     13,
     "",
     "",
     "",
     ""},
    // The peer refuses White's default 19: White asks and follows its 9.
    {"WhiteUnsetRefusedAsksAndFollows",
     2,
     0,
     {{packet(0, 1, ok), packet(0, 0, query, size_query)},
      {packet(1, 0, answer, 19), packet(1, 1, deny)},
      {packet(1, 1, ok), ""},
      {packet(0, 1, query, size_query), packet(0, 0, answer, 9)},
      {packet(0, 0, ok), ""}},
     true,
     9,
     unset_9,
     "",
     "",
     ""},
    {"WhiteSetRefusedNamesBothSizes",
     2,
     19,
     {{packet(0, 1, ok), packet(0, 0, query, size_query)},
      {packet(1, 0, answer, 19), packet(1, 1, deny)},
      {packet(1, 1, ok), ""},
      {packet(0, 1, query, size_query), packet(0, 0, answer, 9)},
      {packet(1, 0, deny), packet(0, 1, ok)}},
     false,
     19,
     "",
     "the board sizes differ: 19x19 here, 9x9 for the peer",
     "",
     ""},
    // White whose peer asks nothing for a moment: White asks.
    {"WhiteAsksAQuietPeer",
     2,
     0,
     {{packet(0, 1, ok), ""},
      {packet(1, 1, query, size_query), packet(0, 1, answer, 9)},
      {packet(1, 0, ok), ""}},
     true,
     9,
     unset_9,
     "",
     "",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Exchanges, BoardSize, ::testing::ValuesIn(size_cases),
                         [](const ::testing::TestParamInfo<SizeCase>& c) {
                             return std::string(c.param.name);
                         });

// CGoban 1 asks our size as its acknowledgement of our NEWGAME and hangs up
// when the answer is not the size it plays on: newgame's reason then says
// which size we answered and how to change it, since we never learn the
// peer's. The same when the peer stops answering instead.
TEST(BoardSizeAsked, ThePeerThatLeavesAfterOurAnswerGetsTheSizeNamed) {
    const std::string hint = "; if it plays on another size, set DAZIDO_BOARDSIZE to that size";
    struct Case {
        int ours;  // 0: unset
        bool hang_up;
        std::string error;
    } cases[] = {
        {0, true,
         "during the set-up: the peer closed the line after it asked our board size (19x19, the "
         "default: DAZIDO_BOARDSIZE is not set here)" +
             hint},
        {13, true,
         "during the set-up: the peer closed the line after it asked our board size (13x13, as "
         "DAZIDO_BOARDSIZE sets it)" +
             hint},
        {0, false,
         "no answer from the peer within 60 s after it asked our board size (19x19, the default: "
         "DAZIDO_BOARDSIZE is not set here)" +
             hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptedPeer peer;
        FakeClock clock;
        PairTransport transport(peer, clock);
        GmpSettings settings;
        settings.board_size = c.ours ? c.ours : 19;
        settings.board_size_set = c.ours != 0;
        auto gmp_side = gmp_game(transport, clock, settings);
        Game& gmp = *gmp_side;
        const int size = settings.board_size;
        peer.script({{packet(1, 0, newgame), packet(1, 1, query, size_query)},
                     {packet(0, 1, answer, size), "", c.hang_up}});
        EXPECT_FALSE(gmp.newgame(1));
        EXPECT_EQ(gmp.error(), c.error);
        EXPECT_TRUE(peer.script_done());
    }
    // A peer that leaves before it asks anything gets no word of sizes.
    ScriptedPeer peer;
    FakeClock clock;
    PairTransport transport(peer, clock);
    auto gmp_side = gmp_game(transport, clock, GmpSettings{});
    Game& gmp = *gmp_side;
    peer.script({{packet(1, 0, newgame), "", true}});
    EXPECT_FALSE(gmp.newgame(1));
    EXPECT_EQ(gmp.error(), "during the set-up: the peer closed the line");
}

}  // namespace
