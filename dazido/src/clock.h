// SPDX-License-Identifier: MIT
// Time as the protocol layer sees it. The real clock is monotonic; tests use
// a fake one they advance themselves.
#ifndef DAZIDO_CLOCK_H
#define DAZIDO_CLOCK_H

#include <cstdint>
#include <string>

namespace dazido {

// A time limit as messages give it: "30 s", "1.5 s", "0.2 s", or "50 ms"
// for one shorter than a second and not in tenths.
std::string duration_text(std::int64_t ms);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ms() = 0;
    // Lets `ms` pass without doing anything (used only when the line is gone,
    // so that a caller polling in a loop does not spin).
    virtual void sleep_ms(int ms) = 0;
};

class SteadyClock : public Clock {
  public:
    std::int64_t now_ms() override;
    void sleep_ms(int ms) override;
};

}  // namespace dazido

#endif
