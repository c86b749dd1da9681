// SPDX-License-Identifier: MIT
// Windows error codes as text, for the "dazido:" lines.
#ifndef DAZIDO_WIN32_SYSTEM_ERROR_H
#define DAZIDO_WIN32_SYSTEM_ERROR_H

#include <string>

namespace dazido {

// The system's message for a GetLastError or WSAGetLastError code, without
// its trailing line end; the number when the system has no message.
std::string windows_error(unsigned long code);

}  // namespace dazido

#endif
