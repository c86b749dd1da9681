// SPDX-License-Identifier: MIT
// The library's own writes never end the host process. On POSIX a write to a
// pipe or terminal whose reader has gone raises SIGPIPE, which kills a
// process that did not ask for it; the library's writes to standard error, a
// trace file or a line that is not a socket go through here, so that such a
// write just fails (EPIPE) and the host goes on. Windows has no such signal.
#ifndef DAZIDO_NO_SIGPIPE_H
#define DAZIDO_NO_SIGPIPE_H

#include <functional>

namespace dazido {

// Runs `write` with SIGPIPE held back on the calling thread; a SIGPIPE that
// `write` raised is taken away before the thread's signal mask is restored.
// A SIGPIPE that was already pending stays pending. errno is that of `write`.
void without_sigpipe(const std::function<void()>& write);

}  // namespace dazido

#endif
