// SPDX-License-Identifier: MIT
// A clock for the library's time limits that moves only when told: a test
// (or a fuzz target) advances it by exactly the time the code under test was
// willing to wait, so resends and time-outs are exact and nothing sleeps.
// Needs dazido's own headers (clock.h) on the include path.
#ifndef GOCOMTEST_TESTS_FAKE_CLOCK_H
#define GOCOMTEST_TESTS_FAKE_CLOCK_H

#include <cstdint>

#include "clock.h"

namespace test_support {

class FakeClock : public dazido::Clock {
  public:
    explicit FakeClock(std::int64_t start_ms = 1000000) : now_(start_ms) {}
    std::int64_t now_ms() override { return now_; }
    void sleep_ms(int ms) override { now_ += ms; }
    void advance(std::int64_t ms) { now_ += ms; }

  private:
    std::int64_t now_;
};

}  // namespace test_support

#endif
