// SPDX-License-Identifier: MIT
// The trace switched on by DAZIDO_TRACE: one line per call, per result, per
// packet in or out (time, hex, meaning) and per resend, written as it
// happens so that a hung game still leaves its story behind. A command shows
// its timeout; an acknowledgement shows the round trip it measured (if any)
// and the estimate; a resend shows why it went.
//
//   0.000 call initcom(1) line exec:gnugo --mode gmp
//   0.003 -> 01 a1 a0 80  s=1 a=0  NEWGAME 0, timeout 1000 ms
//   0.104 <- 03 ba b0 87  s=1 a=1  QUERY 7 (rules), acknowledges ours; no sample (the
//                                  peer's readiness); no round trip yet, timeout 1000 ms
//   0.104 -> 02 c3 c0 81  s=0 a=1  ANSWER 1, timeout 1000 ms
//   0.107 <- 00 b9 b0 89  s=0 a=0  QUERY 9 (board size), acknowledges ours; took 3 ms;
//                                  round trip 3.0 ms, variation 1.5 ms, timeout 50 ms
//   2.010 -> 00 ff d2 ad  s=0 a=0  MOVE B 301, timeout 50 ms
//   2.060 -> 00 ff d2 ad  s=0 a=0  MOVE B 301, resend 1: no acknowledgement within 50 ms;
//                                  timeout 100 ms
#ifndef DAZIDO_TRACE_H
#define DAZIDO_TRACE_H

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "session.h"

namespace dazido {

class Trace : public PacketObserver {
  public:
    Trace() = default;
    ~Trace() override { close(); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // `target` is "stderr", a file name (appended to), or empty for no trace.
    bool open(const std::string& target, std::string& error);
    void close();
    bool enabled() const { return file_ != nullptr; }

    void line(const std::string& text);
    void on_packet(bool outgoing, const Bytes4& bytes, const std::string& note) override;
    void on_note(const std::string& note) override { line(note); }

  private:
    // line() is called from a second thread too: a GTP engine's standard
    // error is written into the trace as it comes (lines.h). One line is
    // written whole under the lock.
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace dazido

#endif
