/*
 * Opens a line according to the kind in its spec: a device at the options' baud rate, a TCP
 * connection, a listening socket or a child program, with each opener filling `error` itself.
 */
#include "lines.h"
#include "transport.h"

namespace dazido {

std::unique_ptr<Transport> open_transport(const LineSpec& spec, const LineOptions& options,
                                          std::string& error) {
    switch (spec.kind) {
        case LineSpec::Kind::device:
            return open_device(spec.path, options.baud, error);
        case LineSpec::Kind::tcp:
            return open_tcp(spec.host, spec.service, error);
        case LineSpec::Kind::listen:
            return open_listen(spec.host, spec.service, error);
        case LineSpec::Kind::exec:
            return open_child(spec.command, error);
    }
    // Reached only for a kind value that none of the cases names, since every case returns.
    error = "unknown line type";
    return nullptr;
}

}  // namespace dazido
