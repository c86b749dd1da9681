// SPDX-License-Identifier: MIT
// Windows has no SIGPIPE: the write runs as it is.
#include "../no_sigpipe.h"

namespace dazido {

// A write to a closed pipe on Windows is an error return, never a signal.
void without_sigpipe(const std::function<void()>& write) { write(); }

}  // namespace dazido
