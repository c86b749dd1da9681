// SPDX-License-Identifier: MIT
// Winsock started once for the library, and a line over one connected
// socket shared by the tcp: and listen: lines.
#ifndef DAZIDO_WIN32_WINSOCK_H
#define DAZIDO_WIN32_WINSOCK_H

#include <winsock2.h>

#include <string>

#include "../transport.h"

namespace dazido {

// Starts Winsock on first use; false with `error` when it cannot.
bool winsock_ready(std::string& error);

std::string socket_error();

class SocketLine : public Transport {
  public:
    SocketLine(SOCKET socket, std::string name) : socket_(socket), name_(std::move(name)) {}
    ~SocketLine() override { SocketLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    void close() override;

  protected:
    long gone(const std::string& reason);

    SOCKET socket_;
    std::string name_;
    bool gone_ = false;
};

}  // namespace dazido

#endif
