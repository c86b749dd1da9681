// SPDX-License-Identifier: MIT
// The line through the library's public calls (dazido.h), on port 1.
#ifndef DAZIDO_GTP_LIBRARY_LINE_H
#define DAZIDO_GTP_LIBRARY_LINE_H

#include "line.h"

namespace dazido_gtp {

class LibraryLine : public Line {
  public:
    // The port the line is opened on: DAZIDO_PORT1 describes it.
    static constexpr int port = 1;

    bool open(int size, const std::string& komi) override;
    bool start(Colour ours) override;
    bool send(Point move) override;
    bool receive(Point& move) override;
    LineState state() override;
    std::string reason() override;
    void close() override;
};

}  // namespace dazido_gtp

#endif
