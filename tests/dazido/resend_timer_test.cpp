// SPDX-License-Identifier: MIT
// The resend timer, through the session on fake time: when copies go out for
// a clean exchange, a lost command, a lost or late acknowledgement, several
// losses in a row and a peer that answers after 2 s; what the trace says;
// and the starting value for each kind of line.
#include "resend_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_peer.h"
#include "session.h"

namespace {

using dazido::Command;
using dazido::first_wait_ms;
using dazido::LineSpec;
using dazido::ResendTimer;
using dazido::Session;
using dazido::SessionEvent;

class Notes : public dazido::PacketObserver {
  public:
    void on_packet(bool outgoing, const dazido::Bytes4&, const std::string& note) override {
        lines.push_back((outgoing ? "-> " : "<- ") + note);
    }
    std::vector<std::string> lines;
};

// A session that sends moves to a peer which sends nothing but OKs; time
// passes a millisecond at a time and every copy's moment is noted.
class Timing : public ::testing::Test {
  protected:
    // Sends a move now; `copies` starts over.
    void send() {
        sent_at_ = now_;
        ASSERT_TRUE(session_.send(Command::move, 301, now_));
        ++commands_;
        copies_.clear();
        session_.output().clear();
    }
    // Lets time pass to `at`, then feeds the peer's OK of our last command.
    void ok_at(std::int64_t at) {
        run_until(at);
        feed(commands_ % 2 ? "02 88 87 ff" : "00 86 87 ff");
    }
    // Lets time pass to `at`, then feeds the peer's move, which acknowledges
    // our last command.
    void peer_move_at(std::int64_t at) {
        run_until(at);
        peer_seq_ = !peer_seq_;
        const dazido::Bytes4 move =
            dazido::encode({peer_seq_, commands_ % 2 == 1, Command::move, 73});
        session_.receive(move.data(), move.size(), now_);
        session_.output().clear();
    }
    void feed(const std::string& hex) {
        auto data = dazido_test::bytes(hex);
        session_.receive(data.data(), data.size(), now_);
        session_.output().clear();
    }
    void run_until(std::int64_t at) {
        while (now_ < at) {
            session_.tick(++now_);
            if (!session_.output().empty()) copies_.push_back(now_ - sent_at_);
            session_.output().clear();
        }
    }
    // Clean exchanges, each acknowledged `rtt` ms after it went out.
    void exchanges(int count, std::int64_t rtt) {
        for (int i = 0; i < count; ++i) {
            send();
            ok_at(now_ + rtt);
            ASSERT_TRUE(copies_.empty()) << "a copy in a clean exchange of " << rtt << " ms";
        }
    }
    int acknowledgements() {
        int n = 0;
        SessionEvent e{};
        while (session_.next_event(e)) n += e.kind == SessionEvent::Kind::acknowledged;
        return n;
    }

    Notes notes_;
    Session session_{19, &notes_};
    std::int64_t now_ = 0;
    std::int64_t sent_at_ = 0;
    int commands_ = 0;
    bool peer_seq_ = false;
    std::vector<std::int64_t> copies_;  // ms after the first copy
};

TEST_F(Timing, CleanExchangesTeachTheRoundTripAndSendNoCopies) {
    EXPECT_EQ(session_.timer().estimate_ms(), ResendTimer::default_first_ms);
    send();
    ok_at(now_ + 20);
    // First sample R: smoothed R, variation R/2, estimate R + 4 R/2.
    EXPECT_EQ(session_.timer().estimate_ms(), 60);
    send();
    ok_at(now_ + 30);
    // Variation 3/4*10 + 1/4*|20-30| = 10, smoothed 7/8*20 + 1/8*30 = 21.25.
    EXPECT_EQ(session_.timer().estimate_ms(), 62);
    // A steady line: the variation fades and the estimate sinks to its floor.
    exchanges(40, 20);
    EXPECT_EQ(session_.timer().estimate_ms(), ResendTimer::shortest_ms);
    // A steady round trip just under the floor (a move queued behind an OK
    // at 2400 baud): the timeout stays 10 ms above it, not a hair above.
    exchanges(80, 45);
    EXPECT_EQ(session_.timer().estimate_ms(), 45 + ResendTimer::least_margin_ms);
}

TEST_F(Timing, ALineThatGrowsSlowerIsLearntAfterTwoCommands) {
    exchanges(40, 2);
    // The round trip jumps to 380 ms (a peer that now reads once in a while).
    // Two commands need copies (50, 150, 350 ms) and give no sample; the
    // third keeps the last wait (400 ms) and is acknowledged before it runs
    // out.
    for (int i = 0; i < 2; ++i) {
        send();
        ok_at(sent_at_ + 380);
        EXPECT_EQ(copies_, (std::vector<std::int64_t>{50, 150, 350}));
    }
    send();
    ok_at(sent_at_ + 380);
    EXPECT_TRUE(copies_.empty());
    // From that sample on, the estimate follows the slower line.
    exchanges(40, 380);
    EXPECT_GT(session_.timer().estimate_ms(), 380);
    EXPECT_LT(session_.timer().estimate_ms(), 480);
}

TEST_F(Timing, AnAcknowledgedCopyGivesNoSample) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ok_at;  // ms after the first copy
    } cases[] = {
        // The command was lost: the copy at 50 ms is acknowledged 3 ms later.
        {"lost command", {53}},
        // The acknowledgement was lost: the peer acknowledges the copy, then
        // a stale second OK (for a duplicate) comes and is ignored.
        {"lost acknowledgement", {51, 52}},
        // The first OK was only late: it comes 1 ms after the copy, and
        // taken as a sample it would claim a 1 ms round trip.
        {"late acknowledgement", {51}},
    };
    exchanges(40, 2);
    const double smoothed = session_.timer().smoothed_ms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acknowledgements();
        send();
        for (std::int64_t at : c.ok_at) ok_at(sent_at_ + at);
        EXPECT_EQ(copies_, std::vector<std::int64_t>{50});
        EXPECT_EQ(acknowledgements(), 1);
        EXPECT_FALSE(session_.pending());
        EXPECT_EQ(session_.timer().smoothed_ms(), smoothed);
        // The next command waits the estimate again, not the doubled wait.
        send();
        EXPECT_EQ(session_.next_resend_ms(), now_ + 50);
        ok_at(now_ + 2);
    }
}

TEST_F(Timing, LossesInARowDoubleTheWaitUpToThreeSeconds) {
    exchanges(40, 2);
    send();
    ok_at(sent_at_ + 9160);
    EXPECT_EQ(copies_, (std::vector<std::int64_t>{50, 150, 350, 750, 1550, 3150, 6150, 9150}));
    EXPECT_EQ(session_.resends(), 8);
    // Acknowledged at last: the next command starts from the estimate.
    send();
    ok_at(sent_at_ + 100);
    EXPECT_EQ(copies_, std::vector<std::int64_t>{50});
}

TEST_F(Timing, APeerThatAnswersAfterTwoSecondsGetsAHandfulOfCopies) {
    // Before any sample (a peer slow to start): from the line's first value.
    send();
    ok_at(sent_at_ + 2000);
    EXPECT_EQ(copies_, (std::vector<std::int64_t>{200, 600, 1400}));
    // One late answer says nothing of the line: the next command waits the
    // first value again, and its sample sets the estimate.
    send();
    EXPECT_EQ(session_.next_resend_ms(), now_ + ResendTimer::default_first_ms);
    ok_at(now_ + 3);
    EXPECT_EQ(session_.timer().estimate_ms(), ResendTimer::shortest_ms);
    // After the line is known (a peer that stops reading while it thinks).
    exchanges(40, 2);
    send();
    ok_at(sent_at_ + 2000);
    EXPECT_EQ(copies_, (std::vector<std::int64_t>{50, 150, 350, 750, 1550}));
}

TEST_F(Timing, ANewgameGivesNoSample) {
    // The peer takes 150 ms to be ready for a game (GNU Go starting up): that
    // is not the line's round trip, and the first move still waits the line's
    // first value.
    ASSERT_TRUE(session_.send(Command::newgame, 0, now_));
    sent_at_ = now_;
    ++commands_;
    ok_at(sent_at_ + 150);
    EXPECT_FALSE(session_.pending());
    EXPECT_FALSE(session_.timer().has_sample());
    EXPECT_EQ(session_.timer().estimate_ms(), ResendTimer::default_first_ms);
}

TEST_F(Timing, APeerMoveThatAcknowledgesOursGivesNoSample) {
    exchanges(40, 2);
    const double smoothed = session_.timer().smoothed_ms();
    send();
    // Our move is answered 40 ms later by the peer's move (B Q4, s=1), whose
    // a bit acknowledges ours: that times the peer's thinking, not the line.
    run_until(sent_at_ + 40);
    ASSERT_TRUE(session_.pending());
    feed(commands_ % 2 ? "03 9c d0 c9" : "01 9a d0 c9");
    EXPECT_FALSE(session_.pending());
    EXPECT_EQ(session_.timer().smoothed_ms(), smoothed);
}

// A noisy line where the peer answers each move with its own: those answers
// give no sample, so without another rule a loss streak's doubled wait would
// stay in force for the rest of the game, and each later loss would cost
// seconds, not round trips.
TEST_F(Timing, APeerMoveThatAnswersWithinTheEstimateEndsTheKeptWait) {
    exchanges(40, 2);
    // Two commands in a row lost twice each: the wait kept is 200 ms.
    for (int i = 0; i < 2; ++i) {
        send();
        ok_at(sent_at_ + 153);
        EXPECT_EQ(copies_, (std::vector<std::int64_t>{50, 150}));
    }
    send();
    EXPECT_EQ(session_.next_resend_ms(), now_ + 200);
    // Answered 30 ms later by the peer's move: slower than this wait it is
    // not, and the next command waits the estimate again.
    peer_move_at(sent_at_ + 30);
    ASSERT_FALSE(session_.pending());
    send();
    EXPECT_EQ(session_.next_resend_ms(), now_ + ResendTimer::shortest_ms);
    ok_at(now_ + 2);

    // A line that really grew slower is still followed: the peer's move
    // after 380 ms, beyond the estimate, leaves the kept wait in force.
    for (int i = 0; i < 2; ++i) {
        send();
        ok_at(sent_at_ + 380);
    }
    send();
    peer_move_at(sent_at_ + 380);
    ASSERT_FALSE(session_.pending());
    send();
    EXPECT_EQ(session_.next_resend_ms(), now_ + 400);
}

TEST_F(Timing, TheTraceShowsTheEstimateTheTimeoutAndEachResendWithItsReason) {
    send();
    ok_at(sent_at_ + 20);
    send();
    ok_at(sent_at_ + 100);
    const std::vector<std::string> expected = {
        "-> MOVE B 301, timeout 200 ms",
        "<- OK; took 20 ms; round trip 20.0 ms, variation 10.0 ms, timeout 60 ms",
        "-> MOVE B 301, timeout 60 ms",
        "-> MOVE B 301, resend 1: no acknowledgement within 60 ms; timeout 120 ms",
        "<- OK; sent 2 times, no sample; round trip 20.0 ms, variation 10.0 ms, timeout 60 ms",
    };
    EXPECT_EQ(notes_.lines, expected);

    // An ANSWER of ours whose query the peer repeats goes again at once.
    notes_.lines.clear();
    feed("01 ba b0 89");  // QUERY 9 (size), s=1 a=0
    feed("01 ba b0 89");  // the same again: our ANSWER was lost
    ASSERT_EQ(notes_.lines.size(), 4u);
    EXPECT_NE(notes_.lines[3].find("resend 1: the peer repeated its command"), std::string::npos)
        << notes_.lines[3];
}

TEST(ResendTimerFirstWait, SuitsTheLine) {
    struct Case {
        LineSpec::Kind kind;
        long baud;
        std::int64_t first_ms;
    } cases[] = {
        // A serial device: 4 commands with their acknowledgements (8 bytes
        // of 10 bits) at the line's speed, plus 100 ms for the peer.
        {LineSpec::Kind::device, 115200, 104},
        {LineSpec::Kind::device, 9600, 136},
        {LineSpec::Kind::device, 2400, 236},
        {LineSpec::Kind::device, 300, 1168},
        {LineSpec::Kind::device, 50, 3000},  // capped at the longest wait
        // Lines with no speed of their own.
        {LineSpec::Kind::tcp, 9600, 200},
        {LineSpec::Kind::listen, 2400, 200},
        {LineSpec::Kind::exec, 300, 1000},  // a program just started
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_wait_ms(c.kind, c.baud), c.first_ms) << c.baud;
        EXPECT_EQ(ResendTimer(c.first_ms).estimate_ms(), c.first_ms);
    }
}

}  // namespace
