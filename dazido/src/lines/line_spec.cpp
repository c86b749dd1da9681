// SPDX-License-Identifier: MIT
// Parsing a line description and the waits newgame announces for it.
#include "line_spec.h"

#include <cctype>

namespace dazido {

namespace {

// Turns a line description into a LineSpec by its prefix and builds the waiting messages for it.
// parse_line_spec resets the spec, then branches: exec:, gtp: and device paths return from inside
// their branch, while tcp: and listen: fall through to one shared port check at the end. Both
// host-and-port forms use split_host_port, and valid_port checks the result. listen_notice and
// wait_notice only read a spec that parse_line_spec has already filled.
bool valid_port(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // The text is at most five digits by now, so stol cannot overflow. "0" and "99999" get this
    // far and are refused only by the range.
    long n = std::stol(text);
    return n >= 1 && n <= 65535;
}

// Splits "HOST:PORT" (HOST may be "[v6 address]") at its last colon.
bool split_host_port(const std::string& text, std::string& host, std::string& port) {
    // Splitting at the last colon keeps an IPv6 address whole: "[::1]:5001" gives host "::1"
    // (brackets stripped below) and port "5001".
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return true;
}

bool starts_with(const std::string& text, const char* prefix, std::string& rest) {
    std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    rest = text.substr(p.size());
    return true;
}

}  // namespace

bool parse_line_spec(const std::string& text, LineSpec& line_spec, std::string& error) {
    // Clearing first means no field is left over from an earlier parse. The text is kept even when
    // parsing fails.
    line_spec = LineSpec{};
    line_spec.text = text;
    std::string rest;
    if (text.empty()) {
        error = "empty line description";
        return false;
    }
    if (starts_with(text, "tcp:", rest)) {
        line_spec.kind = LineSpec::Kind::tcp;
        // "tcp::5001" splits into an empty host and is refused here, while listen allows it.
        if (!split_host_port(rest, line_spec.host, line_spec.service) || line_spec.host.empty()) {
            error = "\"" + text + "\": expected tcp:HOST:PORT";
            return false;
        }
    } else if (starts_with(text, "listen:", rest)) {
        line_spec.kind = LineSpec::Kind::listen;
        // "listen:5001" has no colon, so the whole rest is the port. host is still empty from the
        // reset and gets the default below.
        if (!split_host_port(rest, line_spec.host, line_spec.service)) line_spec.service = rest;
        if (line_spec.host.empty()) line_spec.host = "127.0.0.1";
    } else if (starts_with(text, "exec:", rest) || starts_with(text, "gtp:", rest)) {
        // Both prefixes have already matched, so the first letter is enough to tell them apart.
        const bool gtp = text[0] == 'g';
        line_spec.kind = gtp ? LineSpec::Kind::gtp : LineSpec::Kind::exec;
        auto first = rest.find_first_not_of(" \t");
        if (first == std::string::npos) {
            error = "\"" + text + "\": expected " + (gtp ? "gtp" : "exec") + ":COMMAND";
            return false;
        }
        // Only leading blanks are dropped: "gtp:  engine --mode gtp" gives "engine --mode gtp".
        line_spec.command = rest.substr(first);
        return true;
    } else {
        // A word of two or more letters before a colon is a line type we do
        // not know ("udp:..."); one letter is a Windows drive ("C:...").
        auto colon = text.find(':');
        // "udp:x" has its colon at 3 with all letters before it, so it is refused. "C:\dev" has
        // its colon at 1 and goes on as a device path.
        bool scheme = colon != std::string::npos && colon >= 2;
        for (std::size_t i = 0; scheme && i < colon; ++i)
            scheme = std::isalpha(static_cast<unsigned char>(text[i])) != 0;
        if (scheme) {
            error = "\"" + text +
                    "\": unknown line type (use a device path, tcp:, listen:, exec: or gtp:)";
            return false;
        }
        line_spec.kind = LineSpec::Kind::device;
        line_spec.path = text;
        return true;
    }
    // Only tcp and listen reach this check. For listen it also covers a port taken without a host.
    if (!valid_port(line_spec.service)) {
        error = "\"" + text + "\": port must be a number 1..65535";
        return false;
    }
    return true;
}

std::string listen_notice(const LineSpec& line_spec) {
    if (line_spec.kind != LineSpec::Kind::listen) return "";
    return "listening on " + line_spec.host + ":" + line_spec.service + " for a peer";
}

std::string wait_notice(const LineSpec& line_spec, int port, bool default_line) {
    const std::string number = std::to_string(port);
    switch (line_spec.kind) {
        case LineSpec::Kind::listen:
            return "waiting for the peer on " + line_spec.host + ":" + line_spec.service;
        case LineSpec::Kind::tcp:
            return "waiting for the peer at " + line_spec.host + ":" + line_spec.service;
        case LineSpec::Kind::exec:
            return "waiting for the program on port " + number + " (" + line_spec.text + ")";
        case LineSpec::Kind::gtp:  // the GTP core tells its own wait (gtp_game.cpp)
            return "";
        case LineSpec::Kind::device:
            break;
    }
    // default_line only matters for device lines, because every other kind has returned above.
    if (default_line)
        return "port " + number + " is " + line_spec.path + " (DAZIDO_PORT" + number +
               " is not set): waiting for a peer there";
    return "waiting for a peer on " + line_spec.path;
}

}  // namespace dazido
