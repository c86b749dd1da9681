// SPDX-License-Identifier: MIT
// The lines, one opener per kind, implemented once per operating system
// (posix/, win32/); open_transport picks one.
#ifndef DAZIDO_LINES_H
#define DAZIDO_LINES_H

#include <functional>
#include <memory>
#include <string>

#include "line_spec.h"
#include "transport.h"

namespace dazido {

std::unique_ptr<Transport> open_device(const std::string& path, long baud, std::string& error);
std::unique_ptr<Transport> open_tcp(const std::string& host, const std::string& service,
                                    std::string& error);
std::unique_ptr<Transport> open_listen(const std::string& host, const std::string& service,
                                       std::string& error);
// How a child program is run. Its standard error is shared with ours, or
// read at all times through a pipe, so that the child never waits on it,
// and then dropped, appended to a file, or handed over line by line (the
// chatter of the program on an exec: or gtp: line goes into the trace,
// never to the console); the child's last words there are quoted when it
// exits. `stderr_capture` is called on a thread of the line's own, until
// close() returns: it must be safe to call from there. At close, after its
// input ends, the child is given `grace_ms` to exit before it is
// terminated, together with everything it started.
struct ChildOptions {
    enum class Stderr { inherit, discard, file, capture };
    Stderr stderr_to = Stderr::inherit;
    std::string stderr_path;                                 // file
    std::function<void(const std::string&)> stderr_capture;  // capture: one call a line
    int grace_ms = 1000;
};

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error,
                                      const ChildOptions& options = {});

// Opens the byte line `line_spec` names: a device at `baud`, a TCP
// connection or listener, or a program (exec:) run with `child`. A gtp: line
// is no byte line: open_gtp starts its engine. Null with `error` set when it
// cannot be opened.
std::unique_ptr<Transport> open_transport(const LineSpec& line_spec, long baud,
                                          const ChildOptions& child, std::string& error);

}  // namespace dazido

#endif
