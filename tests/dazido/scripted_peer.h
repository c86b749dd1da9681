// SPDX-License-Identifier: MIT
// A scripted peer on a socket pair and a fake clock, for driving the
// library's protocol core without real time or a real opponent.
//
// Everything runs on the test's one thread: whenever the link under test
// reads the line, the peer first reads what the link wrote and reacts
// according to its script; when still nothing arrives for the link, the fake
// clock jumps ahead by the time the link was willing to wait. Resends and
// time-outs are therefore exact and the test never sleeps.
#ifndef DAZIDO_TESTS_SCRIPTED_PEER_H
#define DAZIDO_TESTS_SCRIPTED_PEER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "fake_clock.h"
#include "packet.h"
#include "transport.h"

namespace dazido_test {

using test_support::FakeClock;

// Bytes from "01 a1 a0 80 03 ba ..." (spaces ignored).
std::vector<std::uint8_t> bytes(const std::string& hex);
std::string to_hex(const std::vector<std::uint8_t>& data);

class ScriptedPeer {
  public:
    // One step of a script: when the link has sent `expect` (one packet, as
    // hex), the peer writes `reply` (any bytes, as hex; may be empty), then
    // closes its end when `hang_up` is set.
    struct Step {
        std::string expect;
        std::string reply;
        bool hang_up = false;
    };

    ScriptedPeer();
    ~ScriptedPeer();

    int link_fd() const { return link_fd_; }

    // Writes bytes to the link now.
    void send(const std::string& hex);
    // Appends steps to the script.
    void script(const std::vector<Step>& steps);
    // Reads what the link wrote and plays the script against it.
    void pump();
    // Closes the peer's end: the link sees the line close.
    void hang_up();

    // Every packet the link sent, as hex, in order.
    const std::vector<std::string>& heard() const { return heard_; }
    // Packets the link sent that the script did not expect next.
    const std::vector<std::string>& unexpected() const { return unexpected_; }
    bool script_done() const { return next_ >= steps_.size(); }

  private:
    int link_fd_ = -1;
    int peer_fd_ = -1;
    dazido::Assembler assembler_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> heard_;
    std::vector<std::string> unexpected_;
};

// The link's side of the pair, tied to the peer and the fake clock.
class PairTransport : public dazido::Transport {
  public:
    PairTransport(ScriptedPeer& peer, FakeClock& clock) : peer_(peer), clock_(clock) {}

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    void close() override {}

  private:
    ScriptedPeer& peer_;
    FakeClock& clock_;
};

}  // namespace dazido_test

#endif
