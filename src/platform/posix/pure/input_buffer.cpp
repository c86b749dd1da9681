// SPDX-License-Identifier: MIT
// The console input buffer; see input_buffer.h.
#include "platform/posix/pure/input_buffer.h"

namespace platform::posix {

// Appends the decoder's finished events to the queue in order and leaves decoded_ empty for the
// next feed or expiry.
void InputBuffer::queue_decoded() {
    queue_.insert(queue_.end(), decoded_.begin(), decoded_.end());
    decoded_.clear();
}

void InputBuffer::add_bytes(const std::uint8_t* bytes, std::size_t size, Millis now) {
    // Empty input returns before touching escape_since_, so it neither starts nor restarts the
    // escape wait.
    if (size == 0) return;
    decoder_.feed(bytes, size, &decoded_);
    queue_decoded();
    // The wait runs from the last byte: a sequence still arriving is never
    // cut short.
    escape_since_ = decoder_.escape_pending() ? now : -1;
}

void InputBuffer::tick(Millis now) {
    // With escape_since_ at 1000 and a wait of 50, a tick at 1049 does nothing and one at 1050
    // makes the decoder give up on the pending sequence.
    if (escape_since_ < 0 || now - escape_since_ < escape_wait_) return;
    decoder_.expire(&decoded_);
    queue_decoded();
    escape_since_ = -1;
}

Millis InputBuffer::escape_deadline() const {
    // -1 means no wait is running; otherwise the time at which tick would expire the sequence.
    return escape_since_ < 0 ? -1 : escape_since_ + escape_wait_;
}

// Copies up to max events from index first without removing them; a first at or past the end
// yields 0.
std::size_t InputBuffer::peek(std::size_t first, ConsoleEvent* out, std::size_t max) const {
    if (first >= queue_.size()) return 0;
    std::size_t n = queue_.size() - first;
    if (n > max) n = max;
    auto begin = queue_.begin() + static_cast<std::ptrdiff_t>(first);
    for (std::size_t i = 0; i < n; ++i) out[i] = begin[static_cast<std::ptrdiff_t>(i)];
    return n;
}

ConsoleEvent InputBuffer::pop() {
    // The queue must hold an event: front on an empty deque is undefined.
    ConsoleEvent e = queue_.front();
    queue_.pop_front();
    return e;
}

}  // namespace platform::posix
