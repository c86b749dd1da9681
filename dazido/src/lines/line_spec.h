// SPDX-License-Identifier: MIT
// Parsing a line description: "tcp:HOST:PORT", "listen:[HOST:]PORT",
// "exec:COMMAND",
// "gtp:COMMAND", or a device path. Pure, so every form and every mistake is
// tested from a table.
#ifndef DAZIDO_LINE_SPEC_H
#define DAZIDO_LINE_SPEC_H

#include <string>

namespace dazido {

struct LineSpec {
    enum class Kind { device, tcp, listen, exec, gtp };
    Kind kind = Kind::device;
    std::string path;     // device
    std::string host;     // tcp, listen (listen defaults to 127.0.0.1)
    std::string service;  // tcp, listen: the port number as text, 1..65535
    std::string command;  // exec, gtp
    std::string text;     // the description as given
};

// Fills `line_spec`, or returns false with `error` saying what is wrong.
bool parse_line_spec(const std::string& text, LineSpec& line_spec, std::string& error);

// What newgame says when it has waited a while for the peer of port `port`:
// for a listening line, while nobody has connected ("listening on
// 127.0.0.1:5001 for a peer"; empty for other lines); then, for every line,
// while the game is not set up. `default_line`: no setting named the line,
// so it is the platform's serial port of that number.
std::string listen_notice(const LineSpec& line_spec);
std::string wait_notice(const LineSpec& line_spec, int port, bool default_line);

}  // namespace dazido

#endif
