// SPDX-License-Identifier: MIT
// The board-size agreement of the GMP set-up on its own, from tables: the
// session's events of one set-up in, the verdict on the peer's answer and
// the next step out. The whole exchanges against scripted peers are in
// board_size_test.
#include "size_agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dazido::Command;
using dazido::query_board_size;
using dazido::SessionEvent;
using dazido::SizeAgreement;
using Kind = SessionEvent::Kind;
using Step = SizeAgreement::Step;
using Verdict = SizeAgreement::Verdict;

constexpr int settle_ms = 300;

SessionEvent peer_newgame() { return {Kind::newgame}; }
SessionEvent ok_of(Command command) { return {Kind::acknowledged, 0, true, command}; }
SessionEvent peer_asks(std::uint16_t query) { return {Kind::query, query}; }
SessionEvent answer(std::uint16_t value) { return {Kind::answer, value}; }
// A DENY that settles our command: the peer refused our board-size query (it
// answers none) or the size we answered to its own.
SessionEvent refused_query() {
    return {Kind::denied, query_board_size, false, Command::query, query_board_size};
}
SessionEvent refused_answer() {
    return {Kind::denied, 19, false, Command::answer, query_board_size};
}

struct Case {
    const char* name;
    int ours;                          // our board size
    bool set;                          // DAZIDO_BOARDSIZE given
    bool we_ask;                       // our query went out before `after`
    std::vector<SessionEvent> before;  // the events before our query
    std::vector<SessionEvent> after;   // the events after it
    std::int64_t at_ms;  // when the set-up looks for its next step (it starts, and judges, at 0)
    bool proposed;
    Verdict verdict;
    Step step;
    int size;  // the size played on
};

const Case cases[] = {
    {"no game agreed yet",
     19,
     false,
     false,
     {peer_asks(query_board_size)},
     {},
     5000,
     false,
     Verdict::none,
     Step::read_on,
     19},
    {"peer proposed, still talking",
     19,
     false,
     false,
     {peer_newgame()},
     {},
     settle_ms - 1,
     false,
     Verdict::none,
     Step::read_on,
     19},
    {"peer proposed, then quiet: ask",
     19,
     false,
     false,
     {peer_newgame()},
     {},
     settle_ms,
     false,
     Verdict::none,
     Step::ask,
     19},
    {"our NEWGAME just OKed: ask soon",
     19,
     false,
     false,
     {ok_of(Command::newgame)},
     {},
     settle_ms / 6,
     true,
     Verdict::none,
     Step::ask,
     19},
    {"the same size",
     19,
     true,
     true,
     {peer_newgame()},
     {answer(19)},
     0,
     false,
     Verdict::accept,
     Step::start,
     19},
    {"a peer that does not know",
     19,
     true,
     true,
     {peer_newgame()},
     {answer(0)},
     0,
     false,
     Verdict::accept,
     Step::start,
     19},
    {"unset follows the peer",
     19,
     false,
     true,
     {peer_newgame()},
     {answer(9)},
     0,
     false,
     Verdict::follow,
     Step::start,
     9},
    {"unset cannot follow past 22",
     19,
     false,
     true,
     {peer_newgame()},
     {answer(23)},
     0,
     false,
     Verdict::refuse,
     Step::read_on,
     19},
    {"set and differing: refused, then silence",
     19,
     true,
     true,
     {peer_newgame()},
     {answer(9)},
     settle_ms,
     false,
     Verdict::refuse,
     Step::sizes_differ,
     19},
    {"our query denied: a peer without queries",
     19,
     true,
     true,
     {peer_newgame()},
     {refused_query()},
     0,
     false,
     Verdict::none,
     Step::start,
     19},
    {"the peer asked ours and closed its set-up",
     19,
     true,
     false,
     {peer_newgame(), peer_asks(query_board_size), ok_of(Command::answer)},
     {},
     0,
     false,
     Verdict::none,
     Step::start,
     19},
    {"the peer asked ours, no OK yet",
     19,
     true,
     false,
     {peer_newgame(), peer_asks(query_board_size)},
     {},
     5000,
     false,
     Verdict::none,
     Step::read_on,
     19},
    {"the peer refused ours: ask its",
     19,
     true,
     false,
     {peer_newgame(), peer_asks(query_board_size), refused_answer()},
     {},
     0,
     false,
     Verdict::none,
     Step::ask,
     19},
    {"both refused",
     19,
     true,
     true,
     {peer_newgame(), peer_asks(query_board_size), refused_answer()},
     {answer(9)},
     0,
     false,
     Verdict::refuse,
     Step::sizes_differ,
     19},
};

TEST(SizeAgreement, JudgesTheAnswerAndSaysWhatComesNext) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizeAgreement sizes({c.ours, c.set, true, settle_ms});
        sizes.activity(0);
        for (const auto& event : c.before) EXPECT_FALSE(sizes.observe(event));
        if (c.we_ask) sizes.asked();
        for (const auto& event : c.after) EXPECT_FALSE(sizes.observe(event));
        EXPECT_EQ(sizes.judge(0), c.verdict);
        EXPECT_EQ(sizes.judge(0), Verdict::none);  // each answer judged once
        EXPECT_EQ(sizes.next(c.at_ms, false, c.proposed), c.step);
        EXPECT_EQ(sizes.board_size(), c.size);
    }
}

TEST(SizeAgreement, ReadsOnWhileACommandOfOursIsPending) {
    SizeAgreement sizes({19, false, true, settle_ms});
    sizes.observe(peer_newgame());
    EXPECT_EQ(sizes.next(settle_ms, true, false), Step::read_on);
    EXPECT_EQ(sizes.next(settle_ms, false, false), Step::ask);
}

TEST(SizeAgreement, StartsWithoutAskingWhenTold) {
    SizeAgreement sizes({19, false, false, settle_ms});
    sizes.observe(peer_newgame());
    EXPECT_EQ(sizes.next(settle_ms, false, false), Step::start);
}

// An answer to a query that is not the set-up's is the caller's to accept;
// a move on the board means the peer has started the game.
TEST(SizeAgreement, LeavesOtherAnswersAndTakesAMoveAsTheStart) {
    SizeAgreement sizes({19, false, true, settle_ms});
    EXPECT_TRUE(sizes.observe(answer(1)));
    sizes.observe(peer_newgame());
    sizes.peer_moved();
    EXPECT_EQ(sizes.next(0, false, false), Step::start);
}

// The words of a failed set-up: both sizes once we refused the peer's; what
// we answered, and how to change it, after the peer asked ours.
TEST(SizeAgreement, NamesTheSizesAndWhatToSet) {
    SizeAgreement refused({19, true, true, settle_ms});
    refused.observe(peer_newgame());
    refused.asked();
    refused.observe(answer(9));
    ASSERT_EQ(refused.judge(0), Verdict::refuse);
    EXPECT_TRUE(refused.refused_peer());
    EXPECT_EQ(refused.sizes_differ(), "the board sizes differ: 19x19 here, 9x9 for the peer");
    EXPECT_EQ(refused.hint(), "");

    for (bool set : {false, true}) {
        SizeAgreement asked_ours({13, set, true, settle_ms});
        asked_ours.observe(peer_newgame());
        EXPECT_EQ(asked_ours.hint(), "");
        asked_ours.observe(peer_asks(query_board_size));
        EXPECT_EQ(asked_ours.hint(),
                  std::string(" after it asked our board size (13x13") +
                      (set ? ", as DAZIDO_BOARDSIZE sets it"
                           : ", the default: DAZIDO_BOARDSIZE is not set here") +
                      "); if it plays on another size, set DAZIDO_BOARDSIZE to that size");
    }
}

}  // namespace
