// The lines, one opener per kind, implemented once per operating system
// (posix/, win32/); open_transport picks one.
#ifndef DAZIDO_LINES_H
#define DAZIDO_LINES_H

#include <memory>
#include <string>

#include "transport.h"

namespace dazido {

std::unique_ptr<Transport> open_device(const std::string& path, long baud, std::string& error);
std::unique_ptr<Transport> open_tcp(const std::string& host, const std::string& service,
                                    std::string& error);
std::unique_ptr<Transport> open_listen(const std::string& host, const std::string& service,
                                       std::string& error);
std::unique_ptr<Transport> open_child(const std::string& command, std::string& error);

}  // namespace dazido

#endif
