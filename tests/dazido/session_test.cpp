// The protocol session from tables of bytes: the set-up exchanges GNU Go
// was seen to make, fed in chunks split at every point, and the rules for
// duplicates, conflicts and answers (the resend timing is in
// resend_timer_test.cpp).
#include "session.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_peer.h"

namespace {

using dazido::Command;
using dazido::Session;
using dazido::SessionEvent;
using dazido::Stone;
using dazido_test::bytes;
using dazido_test::to_hex;

std::string take_output(Session& session) {
    std::string out = to_hex(session.output());
    session.output().clear();
    return out;
}

std::vector<SessionEvent> take_events(Session& session) {
    std::vector<SessionEvent> events;
    SessionEvent e{};
    while (session.next_event(e)) events.push_back(e);
    return events;
}

void feed(Session& session, const std::string& hex, std::int64_t now = 0) {
    auto data = bytes(hex);
    session.receive(data.data(), data.size(), now);
}

// Feeds `stream` to a fresh session in two chunks cut at every point and
// checks that what it sends and the events it reports never depend on where
// the bytes were cut.
struct Exchange {
    const char* name;
    Stone colour;
    bool we_propose;          // we send NEWGAME before the stream arrives
    const char* stream;       // what the peer sends
    const char* reply;        // what we must send back, in order
    int moves;                // move events expected
    bool ends_with_explicit;  // the last acknowledgement was an explicit OK
};

TEST(Session, SetUpExchangesGiveTheSameBytesAtEverySplit) {
    const Exchange exchanges[] = {
        {"we are Black, GNU Go White", Stone::black, true,
         "03 ba b0 87 00 b9 b0 89 03 bb b0 88 00 bb b0 8b 02 88 87 ff",
         "02 c3 c0 81 01 d4 c0 93 02 c3 c0 81 01 c3 c0 82", 0, true},
        {"we are White, GNU Go Black", Stone::white, false,
         "01 a1 a0 80 00 b7 b0 87 03 bc b0 89 00 b8 b0 88 03 be b0 8b 01 87 87 ff 00 ff d2 ad",
         "02 88 87 ff 01 c2 c0 81 02 d5 c0 93 01 c2 c0 81 02 c3 c0 81 00 86 87 ff", 1, true},
    };
    for (const auto& x : exchanges) {
        const auto stream = bytes(x.stream);
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            Session session(19);
            session.set_colour(x.colour);
            if (x.we_propose) {
                session.send(Command::newgame, 0, 0);
                ASSERT_EQ(take_output(session), "01 a1 a0 80");
            }
            session.receive(stream.data(), cut, 1);
            session.receive(stream.data() + cut, stream.size() - cut, 2);
            EXPECT_EQ(take_output(session), x.reply) << x.name << ", cut at " << cut;
            EXPECT_FALSE(session.pending()) << x.name << ", cut at " << cut;
            int moves = 0;
            bool last_explicit = false;
            for (const auto& e : take_events(session)) {
                if (e.kind == SessionEvent::Kind::move) ++moves;
                if (e.kind == SessionEvent::Kind::acknowledged) last_explicit = e.explicit_ok;
            }
            EXPECT_EQ(moves, x.moves) << x.name << ", cut at " << cut;
            EXPECT_EQ(last_explicit, x.ends_with_explicit) << x.name << ", cut at " << cut;
        }
    }
}

TEST(Session, AnswersQueriesDirectlyWithOurSettings) {
    struct Case {
        Stone colour;
        int board;
        std::uint16_t query;
        std::uint16_t answer;
    } cases[] = {
        {Stone::black, 19, 0, 1},      // game: Go
        {Stone::black, 19, 7, 1},      // rules: Japanese
        {Stone::black, 19, 8, 1},      // handicap: none
        {Stone::black, 13, 9, 13},     // board size
        {Stone::black, 19, 11, 2},     // colour: I am Black
        {Stone::white, 19, 11, 1},     // colour: I am White
        {Stone::empty, 19, 11, 0},     // colour: not decided
        {Stone::black, 19, 12, 0},     // unknown to us
        {Stone::black, 19, 0x200, 0},  // extended command 0: not supported
    };
    for (const auto& c : cases) {
        Session session(c.board);
        session.set_colour(c.colour);
        dazido::Packet query{true, false, Command::query, c.query};
        auto raw = dazido::encode(query);
        session.receive(raw.data(), raw.size(), 0);
        dazido::Packet answer{true, true, Command::answer, c.answer};
        EXPECT_EQ(take_output(session), dazido::hex(dazido::encode(answer))) << "query " << c.query;
        EXPECT_TRUE(session.pending());  // an ANSWER waits for its own OK
    }
}

TEST(Session, DuplicatesAreAcknowledgedAgainButNotActedOn) {
    // Each row: what the peer sent first (and our own MOVE after it, if we
    // sent one), then a packet that repeats something; the bytes we send
    // back for the repeat, and what it leaves. A repeat is never acted on.
    struct Case {
        const char* name;
        const char* before;    // the peer's packets first
        bool we_move;          // then our MOVE B Q16 goes out and waits
        const char* repeated;  // the packet that arrives again
        const char* reply;     // what we send back for it
        int resends;           // copies of our waiting packet sent again
        bool pending;          // our packet still waits afterwards
    } cases[] = {
        // Our OK was lost: OK again, one move.
        {"W D4 twice", "01 92 d4 bd", false, "01 92 d4 bd", "02 88 87 ff", 0, false},
        // Our ANSWER waits: the ANSWER goes again, never an OK, which GNU Go
        // would take as "no answer".
        {"QUERY rules twice while our ANSWER waits", "01 92 d4 bd 02 b9 b0 87", false,
         "02 b9 b0 87", "01 c2 c0 81", 1, true},
        // Our MOVE waits (it already acknowledges D4): an OK with our own
        // sequence bit, and our MOVE is not resent before its time.
        {"W D4 again while our MOVE waits", "01 92 d4 bd", true, "01 92 d4 bd", "03 89 87 ff", 0,
         true},
        // Nothing of ours is outstanding: a stray OK changes nothing.
        {"an OK that matches nothing", "", false, "03 89 87 ff", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(19);
        session.set_colour(Stone::black);
        feed(session, c.before, 1);
        if (c.we_move) session.send(Command::move, 301, 2);
        take_output(session);
        take_events(session);
        feed(session, c.repeated, 3);
        EXPECT_EQ(take_output(session), c.reply);
        EXPECT_TRUE(take_events(session).empty());
        EXPECT_EQ(session.resends(), c.resends);
        EXPECT_EQ(session.pending(), c.pending);
    }
}

TEST(Session, BrokenPacketsGetNoReplyAndTheResendRecovers) {
    Session session(19);
    feed(session, "03 93 d2 ad");  // MOVE B Q16 with a corrupted checksum
    feed(session, "03 fe da a1");  // reserved bit set
    EXPECT_EQ(take_output(session), "");
    EXPECT_TRUE(take_events(session).empty());
    feed(session, "03 82 d2 ad");  // the sender's intact resend
    EXPECT_EQ(take_output(session), "02 88 87 ff");
    EXPECT_EQ(take_events(session).size(), 1u);
}

TEST(Session, ConflictBlackPersistsWhiteYields) {
    // Black keeps its NEWGAME, ignores the peer's and resends its own.
    Session black(19);
    black.set_colour(Stone::black);
    black.send(Command::newgame, 0, 0);
    take_output(black);
    feed(black, "01 a1 a0 80", 10);  // peer's NEWGAME, a=0: it has not seen ours
    EXPECT_EQ(take_output(black), "");
    EXPECT_TRUE(take_events(black).empty());
    EXPECT_TRUE(black.pending());
    EXPECT_TRUE(black.peer_sent_newgame_in_conflict());
    black.tick(3000);
    EXPECT_EQ(take_output(black), "01 a1 a0 80");
    // The peer yielded and now accepts ours: its QUERY acknowledges it.
    feed(black, "03 ba b0 87", 3001);
    EXPECT_EQ(take_output(black), "02 c3 c0 81");

    // White drops its pending command, accepts the peer's, and says so.
    Session white(19);
    white.set_colour(Stone::white);
    white.send(Command::move, 0x200 | 61, 0);
    EXPECT_EQ(take_output(white), "01 92 d4 bd");
    feed(white, "01 9a d0 c9", 5);                 // peer's MOVE B Q4, s=1 a=0: crosses ours
    EXPECT_EQ(take_output(white), "02 88 87 ff");  // OK with our S flipped back
    EXPECT_FALSE(white.pending());
    auto events = take_events(white);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, SessionEvent::Kind::yielded);
    EXPECT_EQ(events[0].command, Command::move);
    EXPECT_EQ(events[1].kind, SessionEvent::Kind::move);
    EXPECT_EQ(events[1].value, 73);
    // Our move goes again as a new command, now acknowledging theirs.
    white.send(Command::move, 0x200 | 61, 6);
    EXPECT_EQ(take_output(white), "03 94 d4 bd");
}

TEST(Session, RefusesUndoAndExtendedWithDeny) {
    Session session(19);
    feed(session, "03 e5 e0 82");                    // UNDO 2
    EXPECT_EQ(take_output(session), "03 93 90 80");  // DENY, acknowledging the UNDO
    feed(session, "00 86 87 ff");                    // an OK with a=0 does not match our S=1
    EXPECT_TRUE(session.pending());
    feed(session, "02 88 87 ff");  // OK with a=1
    EXPECT_FALSE(session.pending());
}

}  // namespace
