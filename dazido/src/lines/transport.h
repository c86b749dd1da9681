// SPDX-License-Identifier: MIT
// The line under the protocol: a byte pipe chosen once, when the port opens.
// Framing lives in the protocol, not here; a transport only moves bytes and
// says when the line has gone.
#ifndef DAZIDO_TRANSPORT_H
#define DAZIDO_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "line_spec.h"

namespace dazido {

class Transport {
  public:
    virtual ~Transport() = default;

    // Waits until a peer is there to talk to: a listening line accepts its one
    // peer here; every other line is ready at once. False after `timeout_ms`
    // or on failure (error() says why).
    virtual bool await_peer(int timeout_ms) {
        (void)timeout_ms;
        return true;
    }
    // Whether the last await_peer returned false because its time ran out
    // (rather than on a failure): the wait may then go on.
    bool peer_wait_timed_out() const { return peer_wait_timed_out_; }
    // Waits at most `timeout_ms` for bytes. Returns how many were stored, 0
    // when none arrived in time, -1 when the line has closed or failed
    // (error() says why; every later call gives -1 again at once).
    virtual long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) = 0;
    // Writes all bytes; false when the line has closed or failed.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // Ends the line (and a child program behind it). Safe to call twice.
    virtual void close() = 0;

    const std::string& error() const { return error_; }

  protected:
    std::string error_;
    bool peer_wait_timed_out_ = false;
};

// The line a port number names when no setting names one: the n-th serial
// port of the platform ("/dev/ttyS0" for port 1, "COM1" on Windows).
std::string default_device(int port);

// Whether a device speed is one the platform can set.
bool supported_baud(long baud);

}  // namespace dazido

#endif
