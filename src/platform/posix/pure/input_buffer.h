// SPDX-License-Identifier: MIT
// The console input buffer of the POSIX layer: the decoded key events and
// other console events in arrival order, and the rule that turns a lone ESC
// into the Escape key after a short silence. Pure: no I/O, no clock of its
// own (the caller passes the time), no locking (the caller holds the lock).
#ifndef GOCOMTEST_PLATFORM_POSIX_PURE_INPUT_BUFFER_H
#define GOCOMTEST_PLATFORM_POSIX_PURE_INPUT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/pure/key_decoder.h"

namespace platform::posix {

// Milliseconds on a monotonic clock.
using Millis = std::int64_t;

// How long a lone ESC waits for the rest of a sequence before it is the
// Escape key. Local terminals send a whole sequence in one write; this covers
// a sequence split by a slow link without making Escape feel late.
constexpr Millis default_escape_wait = 25;
// With the kitty keyboard protocol on, the Escape key is a sequence of its
// own and a lone ESC is only the start of one; it is decided only after this
// much longer silence, so that a link that loses bytes cannot wedge the input.
constexpr Millis kitty_escape_wait = 500;

class InputBuffer {
  public:
    explicit InputBuffer(std::uint8_t erase_byte = 0x7F) : decoder_(erase_byte) {}

    // Bytes read from the terminal at time `now`: decoded keys are queued.
    void add_bytes(const std::uint8_t* bytes, std::size_t size, Millis now);
    // Queues an event that did not come from the decoder (window size).
    void add_event(const ConsoleEvent& event) { queue_.push_back(event); }

    // The time at `now`: a held ESC whose wait has passed becomes a key.
    void tick(Millis now);
    // When tick() next has something to decide, or -1 when nothing waits.
    Millis escape_deadline() const;

    void set_escape_wait(Millis wait) { escape_wait_ = wait; }

    std::size_t size() const { return queue_.size(); }
    bool empty() const { return queue_.empty(); }
    // Copies up to `max` events starting at the `first`-th (0 = oldest);
    // returns how many. Nothing is removed.
    std::size_t peek(std::size_t first, ConsoleEvent* out, std::size_t max) const;
    // Removes and returns the oldest event; the buffer must not be empty.
    ConsoleEvent pop();

    // Removes every event from the `first`-th on for which `remove(event)`
    // is true; the others keep their order.
    template <typename Predicate>
    void remove_from(std::size_t first, Predicate remove) {
        std::size_t kept = first;
        for (std::size_t i = first; i < queue_.size(); ++i) {
            if (!remove(queue_[i])) queue_[kept++] = queue_[i];
        }
        queue_.resize(kept);
    }

    const KeyDecoder& decoder() const { return decoder_; }

  private:
    void queue_decoded();

    KeyDecoder decoder_;
    std::deque<ConsoleEvent> queue_;
    std::vector<ConsoleEvent> decoded_;
    Millis escape_wait_ = default_escape_wait;
    Millis escape_since_ = -1;  // when the held ESC arrived, -1 when none
};

}  // namespace platform::posix

#endif
