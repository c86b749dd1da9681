// SPDX-License-Identifier: MIT
// The protocol session: sequence bits, acknowledgements, stop-and-wait with
// resend, duplicates, conflicts and the answers to the peer's queries.
//
// Pure: it is fed received bytes and the time, and it produces bytes to send
// and events for the layer above. It never reads a clock or touches a line,
// so every rule here is testable from tables of bytes.
//
// Rules, in the words of the protocol note:
// - each side keeps S (sequence bit of its last command) and P (sequence bit
//   of the last peer command it accepted); a command goes out as S|P<<1 after
//   S is toggled; an OK goes out as S|P<<1 with S unchanged;
// - a command is acknowledged by an OK whose A bit equals S, or implicitly by
//   a new peer command whose A bit equals S;
// - a peer command whose S bit equals P is a duplicate: it is acknowledged
//   again, never acted on twice;
// - a QUERY is acknowledged by its ANSWER, never by an OK;
// - a conflict (a new peer command arrives that does not acknowledge ours)
//   is settled by colour: Black keeps its command and ignores the peer's,
//   White drops its own and accepts the peer's. Two copies of this library
//   therefore never wait on each other, and GNU Go (which always yields)
//   still starts.
// - an unacknowledged command is sent again when its wait runs out; the wait
//   follows the line's measured round trip (see resend_timer.h);
// - a DENY that acknowledges our command refuses it: it is reported as
//   denied, never as acknowledged, so a refused move is never played;
// - what we cannot take is refused with a DENY, never OKed: a MOVE off the
//   board or out of turn, a NEWGAME once a game is set up, UNDO, EXTENDED;
// - a command the layer above gives up on is withdrawn: never sent again,
//   and a late acknowledgement of it changes nothing here. Whether the peer
//   got it is then in doubt, and with it the sequence bit of our next
//   command; see withdraw().
#ifndef DAZIDO_SESSION_H
#define DAZIDO_SESSION_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "board.h"
#include "packet.h"
#include "resend_timer.h"

namespace dazido {

// Where the session reports what it sends and receives; may be absent.
class PacketObserver {
  public:
    virtual ~PacketObserver() = default;
    // `outgoing`: we sent it; `note`: what the session made of it.
    virtual void on_packet(bool outgoing, const Bytes4& bytes, const std::string& note) = 0;
    // A line of the session's own that goes with no packet (a withdrawal).
    virtual void on_note(const std::string& /*note*/) {}
};

// The query for the number of lines of the board (answer 0: unknown).
constexpr std::uint16_t query_board_size = 9;
// "Which colour do you play?": the answerer's own, 1 White, 2 Black, 0 unknown.
constexpr std::uint16_t query_colour = 11;
constexpr std::uint16_t answer_white = 1;
constexpr std::uint16_t answer_black = 2;
// The query for the rules, which the session answers 1: Japanese.
constexpr std::uint16_t query_rules = 7;

struct SessionEvent {
    enum class Kind {
        acknowledged,     // our pending command was acknowledged (see explicit_ok)
        newgame,          // the peer proposed a game (already acknowledged)
        move,             // the peer sent a move (already acknowledged); value as on the wire
        query,            // the peer asked something (already answered); value = query id
        answer,           // the peer answered a query of ours; value = answer, about = query
        denied,           // the peer refused our command: command/value say which (ok: none
                          // pending), about = the query an ANSWER of ours answered
        yielded,          // a conflict made us drop our command; command/value say which
        refused,          // we refused a peer command with DENY; command/value say which
        withdrawn_taken,  // the peer had taken a command we withdrew; command/value say which
        colour_clash,     // both sides asked the other's colour before any game: both wait
                          // as White
    };
    Kind kind;
    std::uint16_t value = 0;
    bool explicit_ok = false;
    Command command = Command::ok;
    std::uint16_t about = 0;
};

class Session {
  public:
    explicit Session(int board_size = 19, PacketObserver* observer = nullptr);

    // Our colour decides the answer to the colour query and the conflict
    // policy (Black persists, White and undecided yield).
    void set_colour(Stone colour) { colour_ = colour; }
    Stone colour() const { return colour_; }
    // The resend timer's estimate before its first sample, and its longest
    // wait (see resend_timer.h).
    void set_resend_limits(std::int64_t first_ms, std::int64_t longest_ms) {
        timer_ = ResendTimer(first_ms, longest_ms);
    }
    const ResendTimer& timer() const { return timer_; }
    // The size we answer to the peer's board-size query.
    void set_board_size(int size) { board_size_ = size; }
    int board_size() const { return board_size_; }
    // When set, a MOVE that comes before a NEWGAME has been accepted or
    // acknowledged is ignored: it belongs to no game of ours.
    void set_moves_need_a_game(bool on) { moves_need_a_game_ = on; }
    // When set, an ANSWER from the peer is not acknowledged here: the layer
    // above judges it and calls accept_answer() or refuse_answer().
    void set_judge_answers(bool on) { judge_answers_ = on; }
    // OKs the peer's last ANSWER.
    void accept_answer() {
        answer_held_ = false;
        send_ok("");
    }
    // Refuses the peer's last ANSWER with a DENY, which the peer acknowledges.
    // `why` goes into the trace.
    void refuse_answer(std::int64_t now_ms, const std::string& why) {
        answer_held_ = false;
        reply(Command::deny, 0, now_ms, " (the peer's answer: " + why + ")");
    }
    // Acknowledges the peer's last ANSWER by our next command, as GNU Go's
    // next question does.
    bool send_after_answer(Command command, std::uint16_t value, std::int64_t now_ms) {
        answer_held_ = false;
        return send(command, value, now_ms);
    }

    // Feeds received bytes.
    void receive(const std::uint8_t* data, std::size_t size, std::int64_t now_ms);
    // Sends a command; false (and nothing sent) while another is unacknowledged.
    bool send(Command command, std::uint16_t value, std::int64_t now_ms);
    // Resends the pending command when its wait has run out.
    void tick(std::int64_t now_ms);
    // When tick() will next have something to do; -1 when nothing is pending.
    std::int64_t next_resend_ms() const;

    bool pending() const { return pending_; }
    // Gives up the pending command, if any: it is never sent again, and its
    // acknowledgement, should it come, settles nothing. See the comment on
    // doubt_ for the sequence bit of the next command.
    void withdraw();

    // The game as the packets show it: set up (a NEWGAME went through,
    // either way), and whose move it is (Black's first; our move counts once
    // acknowledged, the peer's once accepted).
    bool game_open() const { return game_open_; }
    Stone to_move() const { return to_move_; }
    // Resends of the pending (or last) command so far.
    int resends() const { return timer_.copies() > 0 ? timer_.copies() - 1 : 0; }

    // Bytes waiting to be written to the line; the caller clears them once
    // written.
    std::vector<std::uint8_t>& output() { return output_; }
    bool next_event(SessionEvent& event);

    // Whether the last conflicting command we ignored was a NEWGAME, and how
    // many conflicting NEWGAMEs we have ignored (a peer that repeats its own
    // against ours insists on playing Black, as we do).
    bool peer_sent_newgame_in_conflict() const { return conflict_newgame_; }
    int newgames_in_conflict() const { return conflict_newgames_; }

  private:
    void handle(const Packet& packet, std::int64_t now_ms);
    void handle_packet(const Packet& packet, std::int64_t now_ms);
    // Acts on a new peer command, or refuses it with a DENY when `why` says
    // it cannot be taken.
    void handle_new_command(const Packet& packet, std::int64_t now_ms, const std::string& why);
    void open_game();
    // Why a new peer command cannot be taken ("" when it can).
    std::string cannot_take(const Packet& packet) const;
    // What the trace adds to a peer's MOVE whose colour bit is not the
    // mover's (said once a game).
    std::string colour_bit_remark(const Packet& packet);
    void played_a_move(bool pass);
    // The probe after a withdrawal was answered: `taken` tells whether the
    // peer held the withdrawn command. Then the command the probe went
    // ahead of is sent.
    void probe_settled(bool taken);
    bool send_command(Command command, std::uint16_t value, std::int64_t now_ms,
                      const std::string& why);
    void send_ok(const std::string& note);
    void transmit(const Bytes4& bytes, const std::string& note);
    void reply(Command command, std::uint16_t value, std::int64_t now_ms,
               const std::string& why = "");
    std::uint16_t answer_to(std::uint16_t query) const;
    void push(SessionEvent event) { events_.push_back(event); }
    void observe_in(const Bytes4& bytes, const std::string& note);
    // Our pending command was acknowledged at `now_ms` (`explicit_ok`: by an
    // OK; otherwise by the peer's `by` command); returns what the trace says.
    std::string settle(std::int64_t now_ms, bool explicit_ok, Command by);

    int board_size_;
    bool judge_answers_ = false;
    // An ANSWER awaits the layer above's verdict: its copies get no OK, which
    // would settle it before the verdict.
    bool answer_held_ = false;
    bool moves_need_a_game_ = false;
    bool game_open_ = false;  // a NEWGAME went through, either way
    Stone to_move_ = Stone::black;
    int passes_in_a_row_ = 0;
    bool colour_bit_told_ = false;
    PacketObserver* observer_;
    Stone colour_ = Stone::empty;
    ResendTimer timer_;

    Assembler assembler_;
    bool my_seq_ = false;    // S
    bool peer_seq_ = false;  // P

    bool pending_ = false;
    bool pending_is_reply_ = false;    // an ANSWER or DENY that acknowledges the peer's command
    std::uint16_t pending_about_ = 0;  // the query our pending ANSWER answers
    Packet pending_packet_{};
    Bytes4 pending_bytes_{};
    // The query of ours that the packet being handled acknowledged, if any:
    // what an ANSWER answers.
    int answered_query_ = -1;

    // The sequence bit after a withdrawal. The peer may hold the withdrawn
    // command (only its acknowledgement was lost) or not (the command was),
    // and nothing tells which: sent with a new bit, our next command is a
    // duplicate to a peer that never got the withdrawn one; sent with the
    // withdrawn one's bit, it is a duplicate to a peer that did. Either way
    // the peer would OK it without acting on it. So the next command is
    // preceded by a probe: QUERY 0 (which game?), harmless at any time, sent
    // with the withdrawn command's bit. A peer that never got the withdrawn
    // command takes it as new and ANSWERs it; one that did takes it as a
    // duplicate and OKs it again (or, busy, says nothing until its own next
    // command, which acknowledges that bit). Either way both sides then
    // agree on the bit, and the waiting command goes with the next one.
    bool doubt_ = false;
    bool probing_ = false;
    Packet withdrawn_{};
    bool queued_ = false;  // a command waits for the probe
    Command queued_command_ = Command::ok;
    std::uint16_t queued_value_ = 0;

    bool conflict_newgame_ = false;
    int conflict_newgames_ = 0;

    std::vector<std::uint8_t> output_;
    std::deque<SessionEvent> events_;
};

}  // namespace dazido

#endif
