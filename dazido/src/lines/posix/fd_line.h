// SPDX-License-Identifier: MIT
// A line over one POSIX file descriptor (serial device, pty, socket): the
// reading and writing every POSIX transport shares.
#ifndef DAZIDO_POSIX_FD_LINE_H
#define DAZIDO_POSIX_FD_LINE_H

#include <string>

#include "../transport.h"

namespace dazido {

class FdLine : public Transport {
  public:
    // `is_socket`: written with send(MSG_NOSIGNAL) so a vanished peer is an
    // error return, never a SIGPIPE that would end the program.
    FdLine(int fd, bool is_socket, std::string name);
    ~FdLine() override { FdLine::close(); }

    long read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    void close() override;

  protected:
    // Marks the line as gone with `reason`; returns -1 for read's convenience.
    long gone(const std::string& reason);
    // Called when the peer has closed; lets a subclass add detail (a child's
    // exit status).
    virtual std::string closed_reason() { return "the peer closed the line"; }

    int fd_;
    bool is_socket_;
    std::string name_;
    bool gone_ = false;
};

// "Connection refused" and the like for errno.
std::string system_error(int error_number);

}  // namespace dazido

#endif
