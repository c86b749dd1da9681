// SPDX-License-Identifier: MIT
// The real, monotonic clock of the protocol layer, and how its limits read.
#include "clock.h"

#include <chrono>
#include <thread>

namespace dazido {

std::string duration_text(std::int64_t ms) {
    if (ms < 1000 && ms % 100 != 0) return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000 / 100) : "") +
           " s";
}

std::int64_t SteadyClock::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace dazido
