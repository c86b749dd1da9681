// SPDX-License-Identifier: MIT
// How a fuzz target reports a broken rule: one line on standard error,
// "<target>: <what> (<value>)", then abort, so that libFuzzer keeps the
// input as a finding (scripts/test.d/70-fuzz shows these lines from the log).
// Each target names itself once:
//   constexpr fuzz::Fault fault{"link"};
//   ...
//   if (broken) fault("a move off the board was handed over", x * 100 + y);
#ifndef GOCOMTEST_FUZZ_FAULT_H
#define GOCOMTEST_FUZZ_FAULT_H

#include <cstdio>
#include <cstdlib>

namespace fuzz {

class Fault {
  public:
    // `target` starts the line; `value_label` stands before the value
    // ("at " where it is a position).
    constexpr explicit Fault(const char* target, const char* value_label = "")
        : target_(target), value_label_(value_label) {}

    template <typename Value>
    [[noreturn]] void operator()(const char* what, Value value) const {
        std::fprintf(stderr, "%s: %s (%s%lld)\n", target_, what, value_label_,
                     static_cast<long long>(value));
        std::abort();
    }

  private:
    const char* target_;
    const char* value_label_;
};

}  // namespace fuzz

#endif
