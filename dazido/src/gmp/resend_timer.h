// SPDX-License-Identifier: MIT
// The resend timer: how long the session waits for the acknowledgement of a
// command before it sends the same bytes again.
//
// It learns the line from the commands it sends, in the manner of TCP's
// retransmission timer:
// - a sample is the time from sending a command to its acknowledgement, and
//   only for a command sent once (a copy's acknowledgement cannot be told
//   from the first one's, so it would teach the timer a round trip that
//   never was); the session also takes none where the peer's readiness or
//   thinking is in the time (our NEWGAME, a peer's move that acknowledges
//   ours);
// - the first sample R sets the smoothed round trip to R and its variation
//   to R/2; each later one moves the variation a quarter of the way to
//   |smoothed - R| and the smoothed time an eighth of the way to R;
// - the estimate is the smoothed time plus four variations, but at least
//   10 ms more than the smoothed time (on a steady line the variation fades
//   to nothing, and a few ms of delay on a busy machine would then draw a
//   copy), kept within 50 ms .. 3 s;
// - a command's first copy waits the estimate; each copy sent because the
//   wait ran out doubles the wait, up to 3 s, so a peer that reads late (GNU
//   Go reads nothing while it thinks) gets a few copies, not dozens; the
//   next command waits the estimate again.
// Before the first sample the estimate is a value that suits the line (see
// first_wait_ms).
//
// A line that grows slower than the estimate would never give a sample (every
// command needs a copy), so when two commands in a row were acknowledged only
// after copies, the next ones keep the last wait in force, not the estimate,
// until a command sent once gives a sample, or is acknowledged within the
// estimate without one (a peer's move that answers ours at once: the line is
// not slow, the copies were losses). One late acknowledgement (a peer busy
// for a moment) costs the next command nothing.
//
// Pure: it is told the time, and never reads a clock.
#ifndef DAZIDO_RESEND_TIMER_H
#define DAZIDO_RESEND_TIMER_H

#include <cstdint>
#include <string>

#include "line_spec.h"

namespace dazido {

class ResendTimer {
  public:
    static constexpr std::int64_t shortest_ms = 50;
    static constexpr std::int64_t longest_ms = 3000;
    static constexpr std::int64_t default_first_ms = 200;  // TCP (see first_wait_ms)
    static constexpr std::int64_t exec_first_ms = 1000;
    static constexpr std::int64_t least_margin_ms = 10;  // above the smoothed round trip

    explicit ResendTimer(std::int64_t first_ms = default_first_ms,
                         std::int64_t longest = longest_ms);

    // A new command went out at `now_ms`: it waits the estimate.
    void start(std::int64_t now_ms);
    // Its wait ran out and a copy went out: the wait doubles.
    void backed_off(std::int64_t now_ms);
    // A copy went out for another reason (the peer asked again): the wait
    // starts over, not doubled, and the command gives no sample.
    void restarted(std::int64_t now_ms);
    // The command was acknowledged at `now_ms`. It gives a sample when it was
    // sent once and `may_sample` (an acknowledgement that also carries the
    // peer's thinking, such as its move, gives no round trip; it only bounds
    // one, see above). Returns the sample in ms, or -1 when none was taken.
    std::int64_t acknowledged(std::int64_t now_ms, bool may_sample);
    // The command was given up (a conflict made us drop it).
    void stopped() { running_ = false; }

    bool running() const { return running_; }
    // When the current wait runs out; -1 when nothing is waited for.
    std::int64_t due_ms() const { return running_ ? last_sent_ms_ + wait_ms_ : -1; }
    // The current command's wait.
    std::int64_t wait_ms() const { return wait_ms_; }
    // The estimate: what a new command waits (unless the line has proved
    // slower, see above).
    std::int64_t estimate_ms() const;
    // What a new command would wait.
    std::int64_t next_wait_ms() const;
    bool has_sample() const { return has_sample_; }
    double smoothed_ms() const { return smoothed_ms_; }
    double variation_ms() const { return variation_ms_; }
    // Copies of the current command sent so far, the first included.
    int copies() const { return copies_; }

    // "round trip 2.1 ms, variation 0.6 ms, timeout 50 ms", or before the
    // first sample "no round trip yet, timeout 200 ms".
    std::string describe() const;

  private:
    std::int64_t clamp(std::int64_t ms) const;

    std::int64_t first_ms_;
    std::int64_t longest_;
    bool has_sample_ = false;
    double smoothed_ms_ = 0;
    double variation_ms_ = 0;

    bool running_ = false;
    std::int64_t first_sent_ms_ = 0;
    std::int64_t last_sent_ms_ = 0;
    std::int64_t wait_ms_ = 0;
    int copies_ = 0;
    bool sampleable_ = false;
    // Commands in a row acknowledged only after copies, and the wait in force
    // when the last of them was.
    int unsampled_in_row_ = 0;
    std::int64_t kept_wait_ms_ = 0;
};

// The estimate before the first sample, for a line of kind `kind`:
// - a serial device: four times a command and its acknowledgement at `baud`
//   (8 bytes of 10 bits each, rounded up to whole ms), plus 100 ms for the
//   peer to answer: 136 ms at 9600 baud, 236 ms at 2400, 1168 ms at 300.
//   A pseudo-terminal opened as a device is faster than any baud rate, so
//   the guess errs long there, and only until the first sample;
// - TCP and listen: lines: 200 ms, far above a local round trip, yet short
//   enough that a first packet the peer missed costs little;
// - exec: lines: 1 s. A pipe loses nothing, and the program behind it has
//   only just been started: GNU Go takes from 15 ms to a few hundred on a
//   busy machine before it reads, and a copy of our NEWGAME sent before that
//   reaches it as a second NEWGAME, which it reports on its error stream
//   ("Sequence error.", on the user's screen) before going on.
std::int64_t first_wait_ms(LineSpec::Kind kind, long baud);

}  // namespace dazido

#endif
