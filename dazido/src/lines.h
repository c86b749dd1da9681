// The lines, one opener per kind, implemented once per operating system
// (posix/, win32/); open_transport picks one.
#ifndef DAZIDO_LINES_H
#define DAZIDO_LINES_H

#include <functional>
#include <memory>
#include <string>

#include "transport.h"

namespace dazido {

std::unique_ptr<Transport> open_device(const std::string& path, long baud, std::string& error);
std::unique_ptr<Transport> open_tcp(const std::string& host, const std::string& service,
                                    std::string& error);
std::unique_ptr<Transport> open_listen(const std::string& host, const std::string& service,
                                       std::string& error);
// How a child program is run. Its standard error is shared with ours (exec:
// lines), or read at all times through a pipe, so that the child never waits
// on it, and then dropped, appended to a file, or handed over line by line (a
// GTP engine's chatter goes into the trace, never to the console); the
// child's last words there are quoted when it exits. `stderr_capture` is
// called on a thread of the line's own, until close() returns: it must be
// safe to call from there. At close, after its input ends, the child is
// given `grace_ms` to exit before it is terminated, together with everything
// it started.
struct ChildOptions {
    enum class Stderr { inherit, discard, file, capture };
    Stderr stderr_to = Stderr::inherit;
    std::string stderr_path;                                 // file
    std::function<void(const std::string&)> stderr_capture;  // capture: one call a line
    int grace_ms = 1000;
};

std::unique_ptr<Transport> open_child(const std::string& command, std::string& error,
                                      const ChildOptions& options = {});

}  // namespace dazido

#endif
