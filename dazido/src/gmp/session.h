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
//   follows the line's measured round trip (see resend_timer.h).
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
};

// The query for the number of lines of the board (answer 0: unknown).
constexpr std::uint16_t query_board_size = 9;
// The query for the rules, which the session answers 1: Japanese.
constexpr std::uint16_t query_rules = 7;

struct SessionEvent {
    enum class Kind {
        acknowledged,  // our pending command was acknowledged (see explicit_ok)
        newgame,       // the peer proposed a game (already acknowledged)
        move,          // the peer sent a move (already acknowledged); value as on the wire
        query,         // the peer asked something (already answered); value = query id
        answer,        // the peer answered a query of ours; value = answer
        denied,        // the peer refused our last command
        yielded,       // a conflict made us drop our command; command/value say which
    };
    Kind kind;
    std::uint16_t value = 0;
    bool explicit_ok = false;
    Command command = Command::ok;
};

class Session {
  public:
    explicit Session(int board_size = 19, PacketObserver* observer = nullptr);

    // Our colour decides the answer to the colour query and the conflict
    // policy (Black persists, White and undecided yield).
    void set_colour(Stone colour) { colour_ = colour; }
    // The resend timer's estimate before its first sample, and its longest
    // wait (see resend_timer.h).
    void set_resend_limits(std::int64_t first_ms, std::int64_t longest_ms) {
        timer_ = ResendTimer(first_ms, longest_ms);
    }
    const ResendTimer& timer() const { return timer_; }
    // The size we answer to the peer's board-size query.
    void set_board_size(int size) { board_size_ = size; }
    // When set, a MOVE that comes before a NEWGAME has been accepted or
    // acknowledged is ignored: it belongs to no game of ours.
    void set_moves_need_a_game(bool on) { moves_need_a_game_ = on; }
    // When set, an ANSWER from the peer is not acknowledged here: the layer
    // above judges it and calls accept_answer() or refuse_answer().
    void set_judge_answers(bool on) { judge_answers_ = on; }
    // OKs the peer's last ANSWER.
    void accept_answer() { send_ok(""); }
    // Refuses the peer's last ANSWER with a DENY, which the peer acknowledges.
    void refuse_answer(std::int64_t now_ms) { reply(Command::deny, 0, now_ms); }

    // Feeds received bytes.
    void receive(const std::uint8_t* data, std::size_t size, std::int64_t now_ms);
    // Sends a command; false (and nothing sent) while another is unacknowledged.
    bool send(Command command, std::uint16_t value, std::int64_t now_ms);
    // Resends the pending command when its wait has run out.
    void tick(std::int64_t now_ms);
    // When tick() will next have something to do; -1 when nothing is pending.
    std::int64_t next_resend_ms() const;

    bool pending() const { return pending_; }
    // Resends of the pending (or last) command so far.
    int resends() const { return timer_.copies() > 0 ? timer_.copies() - 1 : 0; }

    // Bytes waiting to be written to the line; the caller clears them once
    // written.
    std::vector<std::uint8_t>& output() { return output_; }
    bool next_event(SessionEvent& event);

    // Whether the last conflicting command we ignored was a NEWGAME.
    bool peer_sent_newgame_in_conflict() const { return conflict_newgame_; }

  private:
    void handle(const Packet& packet, std::int64_t now_ms);
    void handle_new_command(const Packet& packet, std::int64_t now_ms);
    void send_ok(const std::string& note);
    void transmit(const Bytes4& bytes, const std::string& note);
    void reply(Command command, std::uint16_t value, std::int64_t now_ms);
    std::uint16_t answer_to(std::uint16_t query) const;
    void push(SessionEvent event) { events_.push_back(event); }
    void observe_in(const Bytes4& bytes, const std::string& note);
    // Our pending command was acknowledged at `now_ms` (`explicit_ok`: by an
    // OK; otherwise by the peer's `by` command); returns what the trace says.
    std::string settle(std::int64_t now_ms, bool explicit_ok, Command by);

    int board_size_;
    bool judge_answers_ = false;
    bool moves_need_a_game_ = false;
    bool game_open_ = false;  // a NEWGAME went through, either way
    PacketObserver* observer_;
    Stone colour_ = Stone::empty;
    ResendTimer timer_;

    Assembler assembler_;
    bool my_seq_ = false;    // S
    bool peer_seq_ = false;  // P

    bool pending_ = false;
    bool pending_is_reply_ = false;  // an ANSWER or DENY that acknowledges the peer's command
    Packet pending_packet_{};
    Bytes4 pending_bytes_{};

    bool conflict_newgame_ = false;

    std::vector<std::uint8_t> output_;
    std::deque<SessionEvent> events_;
};

}  // namespace dazido

#endif
