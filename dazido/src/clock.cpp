// The real, monotonic clock of the protocol layer.
#include "clock.h"

#include <chrono>
#include <thread>

namespace dazido {

std::int64_t SteadyClock::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace dazido
