// SPDX-License-Identifier: MIT
// A line for the fuzz targets whose far side sends the fuzz input: arbitrary
// bytes in arbitrary pieces, on a fake clock. Each read takes one piece, a
// length byte (0 to 31; 0 is a read that finds nothing) and that many bytes;
// a read that finds nothing moves the clock on by the time the reader was
// willing to wait (at least 1 ms), a read with bytes by 1 ms. When the input
// runs out the line closes (with `close_reason`) or stays silent. What is
// written is swallowed. A target counts what it sent in on_byte(), which
// sees each byte as it is handed over. Needs dazido's own headers on the
// include path.
#ifndef GOCOMTEST_TESTS_FUZZED_TRANSPORT_H
#define GOCOMTEST_TESTS_FUZZED_TRANSPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "fake_clock.h"
#include "transport.h"

namespace test_support {

class FuzzedTransport : public dazido::Transport {
  public:
    FuzzedTransport(const std::uint8_t* data, std::size_t size, bool closes, FakeClock& clock,
                    std::string close_reason)
        : data_(data),
          size_(size),
          closes_(closes),
          clock_(clock),
          close_reason_(std::move(close_reason)) {}

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
        ++reads_;
        if (at_ >= size_) {
            if (closes_) {
                error_ = close_reason_;
                return -1;
            }
            clock_.advance(timeout_ms > 0 ? timeout_ms : 1);
            return 0;
        }
        std::size_t n = data_[at_++] % 32;
        n = std::min({n, size_ - at_, size});
        if (n == 0) {
            clock_.advance(timeout_ms > 0 ? timeout_ms : 1);
            return 0;
        }
        for (std::size_t k = 0; k < n; ++k) on_byte(data_[at_ + k]);
        std::copy(data_ + at_, data_ + at_ + n, buffer);
        at_ += n;
        clock_.advance(1);
        return static_cast<long>(n);
    }
    bool write(const std::uint8_t*, std::size_t) override { return true; }
    void close() override {}

    // How many reads were made: a bound on the game the input can drive.
    long reads() const { return reads_; }

  protected:
    virtual void on_byte(std::uint8_t b) = 0;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool closes_;
    FakeClock& clock_;
    std::string close_reason_;
    long reads_ = 0;
};

}  // namespace test_support

#endif
