// Picks the opener for a line description's kind.
#include "lines.h"
#include "transport.h"

namespace dazido {

std::unique_ptr<Transport> open_transport(const LineSpec& line_spec, const LineOptions& options,
                                          std::string& error) {
    switch (line_spec.kind) {
        case LineSpec::Kind::device:
            return open_device(line_spec.path, options.baud, error);
        case LineSpec::Kind::tcp:
            return open_tcp(line_spec.host, line_spec.service, error);
        case LineSpec::Kind::listen:
            return open_listen(line_spec.host, line_spec.service, error);
        case LineSpec::Kind::exec:
            return open_child(line_spec.command, error,
                              {ChildOptions::Stderr::inherit, "", nullptr, options.child_grace_ms});
        case LineSpec::Kind::gtp:  // started by the GTP core (gtp_game.cpp), which captures stderr
            return open_child(line_spec.command, error,
                              {ChildOptions::Stderr::discard, "", nullptr, 1000});
    }
    error = "unknown line type";
    return nullptr;
}

}  // namespace dazido
