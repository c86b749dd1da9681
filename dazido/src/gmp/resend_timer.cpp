// SPDX-License-Identifier: MIT
// The resend timer: round-trip samples, the smoothed estimate and the backed-off wait.
#include "resend_timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dazido {

ResendTimer::ResendTimer(std::int64_t first_ms, std::int64_t longest)
    : first_ms_(first_ms), longest_(std::max(longest, shortest_ms)) {
    first_ms_ = clamp(first_ms_);
}

std::int64_t ResendTimer::clamp(std::int64_t ms) const {
    return std::min(std::max(ms, shortest_ms), longest_);
}

std::int64_t ResendTimer::estimate_ms() const {
    if (!has_sample_) return first_ms_;
    const double margin = std::max(static_cast<double>(least_margin_ms), 4 * variation_ms_);
    return clamp(static_cast<std::int64_t>(std::ceil(smoothed_ms_ + margin)));
}

std::int64_t ResendTimer::next_wait_ms() const {
    return unsampled_in_row_ >= 2 ? std::max(estimate_ms(), kept_wait_ms_) : estimate_ms();
}

void ResendTimer::start(std::int64_t now_ms) {
    running_ = true;
    first_sent_ms_ = last_sent_ms_ = now_ms;
    wait_ms_ = next_wait_ms();
    copies_ = 1;
    sampleable_ = true;
}

void ResendTimer::backed_off(std::int64_t now_ms) {
    last_sent_ms_ = now_ms;
    wait_ms_ = std::min(wait_ms_ * 2, longest_);
    ++copies_;
    sampleable_ = false;
}

void ResendTimer::restarted(std::int64_t now_ms) {
    last_sent_ms_ = now_ms;
    ++copies_;
    sampleable_ = false;
}

std::int64_t ResendTimer::acknowledged(std::int64_t now_ms, bool may_sample) {
    if (!running_) return -1;
    running_ = false;
    if (!sampleable_) {
        // No sample from a command sent more than once. Only a command that
        // would have given one counts toward keeping the wait: the copies of
        // one the peer's readiness or thinking acknowledged may have been
        // sent while the peer was busy, and say nothing of the line.
        if (copies_ > 1 && may_sample) {
            ++unsampled_in_row_;
            kept_wait_ms_ = wait_ms_;
        }
        return -1;
    }
    if (!may_sample) {
        // No sample, yet the line answered within the estimate, the peer's
        // thinking included: it is not slower than the estimate, so copies
        // that went before were losses, and the kept wait goes.
        if (now_ms - first_sent_ms_ <= estimate_ms()) unsampled_in_row_ = 0;
        return -1;
    }
    unsampled_in_row_ = 0;
    const std::int64_t sample = std::max<std::int64_t>(0, now_ms - first_sent_ms_);
    const double r = static_cast<double>(sample);
    if (!has_sample_) {
        smoothed_ms_ = r;
        variation_ms_ = r / 2;
        has_sample_ = true;
    } else {
        variation_ms_ = 0.75 * variation_ms_ + 0.25 * std::fabs(smoothed_ms_ - r);
        smoothed_ms_ = 0.875 * smoothed_ms_ + 0.125 * r;
    }
    return sample;
}

std::string ResendTimer::describe() const {
    char text[96];
    if (has_sample_) {
        std::snprintf(text, sizeof text, "round trip %.1f ms, variation %.1f ms, timeout %lld ms",
                      smoothed_ms_, variation_ms_, static_cast<long long>(estimate_ms()));
    } else {
        std::snprintf(text, sizeof text, "no round trip yet, timeout %lld ms",
                      static_cast<long long>(estimate_ms()));
    }
    return text;
}

std::int64_t first_wait_ms(LineSpec::Kind kind, long baud) {
    if (kind == LineSpec::Kind::exec) return ResendTimer::exec_first_ms;
    if (kind != LineSpec::Kind::device || baud <= 0) return ResendTimer::default_first_ms;
    const std::int64_t exchange_ms = (8 * 10 * 1000 + baud - 1) / baud;
    return std::min<std::int64_t>(100 + 4 * exchange_ms, ResendTimer::longest_ms);
}

}  // namespace dazido
