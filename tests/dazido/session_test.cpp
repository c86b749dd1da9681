// SPDX-License-Identifier: MIT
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

bool has_event(const std::vector<SessionEvent>& events, SessionEvent::Kind kind) {
    for (const auto& e : events)
        if (e.kind == kind) return true;
    return false;
}

TEST(Session, RefusesUndoAndExtendedWithDeny) {
    Session session(19);
    feed(session, "03 e5 e0 82");                    // UNDO 2
    EXPECT_EQ(take_output(session), "03 93 90 80");  // DENY, acknowledging the UNDO
    feed(session, "00 86 87 ff");                    // an OK with a=0 does not match our S=1
    EXPECT_TRUE(session.pending());
    feed(session, "02 88 87 ff");  // OK with a=1
    EXPECT_FALSE(session.pending());

    // An UNDO that crosses a command of ours, which we drop (White yields),
    // is refused all the same: never left unanswered.
    Session white(19);
    white.set_colour(Stone::white);
    ASSERT_TRUE(white.send(Command::query, 11, 0));
    take_output(white);
    feed(white, "01 e3 e0 82");                    // UNDO 2, acknowledging nothing of ours
    EXPECT_EQ(take_output(white), "03 93 90 80");  // DENY, acknowledging the UNDO
    const auto events = take_events(white);
    EXPECT_TRUE(has_event(events, SessionEvent::Kind::yielded));
    EXPECT_TRUE(has_event(events, SessionEvent::Kind::refused));
}

// Opens a game as `colour`: Black proposes and the peer OKs; White takes
// the peer's proposal.
void open_game(Session& session, Stone colour) {
    session.set_colour(colour);
    if (colour == Stone::black) {
        session.send(Command::newgame, 0, 0);
        ASSERT_EQ(take_output(session), "01 a1 a0 80");
        feed(session, "02 88 87 ff");
    } else {
        feed(session, "01 a1 a0 80");
        ASSERT_EQ(take_output(session), "02 88 87 ff");
    }
    take_events(session);
}

// The peer refuses our NEWGAME or MOVE: the DENY acknowledges the command
// (its a= bit is our s=), but as refused: no acknowledged event, the game
// not opened, the move not counted, and the DENY itself OKed.
TEST(Session, ADenyOfOurCommandIsARefusalNeverAnAcknowledgement) {
    struct Case {
        const char* name;
        Stone colour;
        const char* before;  // peer bytes after the game opened ("" for NEWGAME)
        Command command;
        std::uint16_t value;
        const char* sent;
        const char* deny;
        const char* ok;  // our OK of the DENY
    } cases[] = {
        {"NEWGAME", Stone::black, nullptr, Command::newgame, 0, "01 a1 a0 80", "03 93 90 80",
         "03 89 87 ff"},
        {"MOVE as Black", Stone::black, "", Command::move, 61, "00 8d d0 bd", "01 91 90 80",
         "02 88 87 ff"},
        {"MOVE as White", Stone::white, "00 ff d2 ad", Command::move, 0x200 | 61, "01 92 d4 bd",
         "03 93 90 80", "03 89 87 ff"},
    };
    for (const auto& c : cases) {
        Session session(19);
        if (c.before) {
            open_game(session, c.colour);
            feed(session, c.before);
            take_output(session);
            take_events(session);
        } else {
            session.set_colour(c.colour);
        }
        const Stone mover = session.to_move();
        ASSERT_TRUE(session.send(c.command, c.value, 0)) << c.name;
        ASSERT_EQ(take_output(session), c.sent) << c.name;
        feed(session, c.deny, 5);
        EXPECT_EQ(take_output(session), c.ok) << c.name;
        EXPECT_FALSE(session.pending()) << c.name;
        const auto events = take_events(session);
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].kind, SessionEvent::Kind::denied) << c.name;
        EXPECT_EQ(events[0].command, c.command) << c.name;
        EXPECT_EQ(session.to_move(), mover) << c.name;
        EXPECT_EQ(session.game_open(), c.command != Command::newgame) << c.name;
        session.tick(100000);  // never sent again
        EXPECT_EQ(take_output(session), "") << c.name;
    }
}

// What we cannot take is DENYed, never OKed, and nothing of it is passed up
// but the refusal: a MOVE off the board or out of turn, a NEWGAME once a game
// is set up, an UNDO.
TEST(Session, WhatWeCannotTakeIsDeniedWithNoMoveEvent) {
    struct Case {
        const char* name;
        Stone colour;
        const char* before;  // peer bytes after the game opened
        const char* packet;
        const char* deny;
    } cases[] = {
        {"point 362 on 19x19", Stone::white, "", "00 bc d2 ea", "01 91 90 80"},
        {"point 511", Stone::white, "", "00 d2 d3 ff", "01 91 90 80"},
        {"two Black moves in a row", Stone::white, "00 ff d2 ad", "01 9a d0 c9", "03 93 90 80"},
        {"White moving first", Stone::black, "", "03 94 d4 bd", "02 92 90 80"},
        {"NEWGAME mid-game", Stone::white, "", "00 a0 a0 80", "01 91 90 80"},
        {"UNDO", Stone::white, "00 ff d2 ad", "03 e5 e0 82", "03 93 90 80"},
    };
    for (const auto& c : cases) {
        Session session(19);
        open_game(session, c.colour);
        feed(session, c.before);
        take_output(session);
        const auto before = take_events(session);
        const Stone mover = session.to_move();
        feed(session, c.packet, 5);
        EXPECT_EQ(take_output(session), c.deny) << c.name;
        const auto events = take_events(session);
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].kind, SessionEvent::Kind::refused) << c.name;
        EXPECT_FALSE(has_event(events, SessionEvent::Kind::move)) << c.name;
        EXPECT_EQ(session.to_move(), mover) << c.name;
        // The DENY waits for its OK like any command, and is resent until then.
        EXPECT_TRUE(session.pending()) << c.name;
        session.tick(100000);
        EXPECT_EQ(take_output(session), c.deny) << c.name;
    }
}

struct Notes : dazido::PacketObserver {
    void on_packet(bool, const dazido::Bytes4&, const std::string& note) override {
        lines.push_back(note);
    }
    void on_note(const std::string& note) override { lines.push_back(note); }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

// GNU Go ignores the colour bit of the moves it receives; so do we, but the
// trace says so, once a game.
TEST(Session, AWrongColourBitIsTakenAndTracedOnceAGame) {
    Notes notes;
    Session session(19, &notes);
    open_game(session, Stone::white);
    feed(session, "00 d9 d4 85");  // MOVE "W" 5 from the peer, which plays Black
    EXPECT_EQ(take_output(session), "00 86 87 ff");
    auto events = take_events(session);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SessionEvent::Kind::move);
    session.send(Command::move, 0x200 | 61, 1);
    feed(session, "03 89 87 ff 03 d7 d4 80");  // OK, then "W" pass, the bit wrong again
    EXPECT_EQ(notes.count("colour bit says W"), 1);
}

// sendxy and newgame withdraw the command they give up on: it is never
// resent, and a late OK of it plays nothing. The next command is preceded by
// a probe with the withdrawn command's sequence bit (see Session::doubt_):
// a peer that never got the withdrawn command ANSWERs it; one that did OKs
// it as a duplicate. Either way the next command is new to the peer.
TEST(Session, AWithdrawnCommandIsNeverResentAndTheNextOneIsUnderstood) {
    struct Case {
        const char* name;
        const char* late;   // what the peer sends after the withdrawal, before our next
        const char* probe;  // our probe, or "" when the late packet settled the doubt
        const char* reply;  // the peer's reply to the probe
        const char* then;   // what we send after it: an OK if any, then our next MOVE
        bool taken;         // the peer had the withdrawn move
    } cases[] = {
        // Black's MOVE B 61 (s=0) is lost, then withdrawn; the probe QUERY 0
        // goes with s=0 too; the peer ANSWERs (s=1 a=0): the next MOVE, B 73,
        // goes with s=1.
        {"lost, then probed", "", "00 b0 b0 80", "01 c2 c0 81", "02 88 87 ff 03 9c d0 c9", false},
        // The peer had the move (our OKs... its OKs were lost): the probe is a
        // duplicate to it and it OKs again (a=0).
        {"taken, then probed", "", "00 b0 b0 80", "00 86 87 ff", "01 9a d0 c9", true},
        // The peer's late OK (a=0) says it had the move: no probe is needed.
        {"late OK", "00 86 87 ff", "", "", "01 9a d0 c9", true},
    };
    for (const auto& c : cases) {
        Notes notes;
        Session session(19, &notes);
        open_game(session, Stone::black);
        session.send(Command::move, 61, 0);
        EXPECT_EQ(take_output(session), "00 8d d0 bd") << c.name;
        session.withdraw();
        EXPECT_FALSE(session.pending()) << c.name;
        session.tick(100000);
        EXPECT_EQ(take_output(session), "") << c.name;  // never resent
        EXPECT_EQ(session.to_move(), Stone::black) << c.name;
        feed(session, c.late);
        auto events = take_events(session);
        session.send(Command::move, 73, 1);
        std::string sent = take_output(session);
        if (*c.probe) {
            EXPECT_EQ(sent, c.probe) << c.name;
            feed(session, c.reply, 2);
            sent = take_output(session);
        }
        EXPECT_EQ(sent, c.then) << c.name;
        for (const auto& e : take_events(session)) events.push_back(e);
        EXPECT_EQ(has_event(events, SessionEvent::Kind::withdrawn_taken), c.taken) << c.name;
        EXPECT_FALSE(has_event(events, SessionEvent::Kind::acknowledged)) << c.name;
        EXPECT_EQ(notes.count("withdrawn: MOVE B 61"), 1) << c.name;
    }
}

}  // namespace
