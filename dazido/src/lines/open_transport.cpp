// SPDX-License-Identifier: MIT
// Picks the opener for a byte line's kind.
#include "lines.h"

namespace dazido {

// Sends each parsed line kind to its platform opener. baud goes only to devices and the child
// options only to exec: lines. A gtp: line falls through to the "not a byte line" error, because
// open_gtp starts its engine instead.
std::unique_ptr<Transport> open_transport(const LineSpec& line_spec, long baud,
                                          const ChildOptions& child, std::string& error) {
    switch (line_spec.kind) {
        case LineSpec::Kind::device:
            return open_device(line_spec.path, baud, error);
        case LineSpec::Kind::tcp:
            return open_tcp(line_spec.host, line_spec.service, error);
        case LineSpec::Kind::listen:
            return open_listen(line_spec.host, line_spec.service, error);
        case LineSpec::Kind::exec:
            return open_child(line_spec.command, error, child);
        case LineSpec::Kind::gtp:
            break;
    }
    error = "not a byte line";
    return nullptr;
}

}  // namespace dazido
