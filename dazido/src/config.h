// SPDX-License-Identifier: MIT
// The settings initcom reads from the environment, checked once.
#ifndef DAZIDO_CONFIG_H
#define DAZIDO_CONFIG_H

#include <cstdint>
#include <string>

namespace dazido {

struct Config {
    std::string line;           // the line description for the port
    bool default_line = false;  // no DAZIDO_PORT<n>: the platform's n-th serial port
    long baud = 9600;
    int board_size = 19;
    bool board_size_set = false;  // DAZIDO_BOARDSIZE given: the peer must share it
    std::int64_t newgame_timeout_ms = 60000;
    std::int64_t send_timeout_ms = 30000;
    // How long one second of the time limits above, and of the others counted
    // in seconds (the 1 s before a wait is told, a child's grace at close),
    // lasts: 1000 ms, shortened only by the test aid DAZIDO_TEST_SECOND_MS.
    std::int64_t second_ms = 1000;
    std::string trace;  // "", "stderr" or a file
    std::string sgf;    // "" or a file
    // A gtp: line's komi, a decimal number as text.
    std::string komi = "6.5";
    // Where the program on an exec: or gtp: line writes its standard error:
    // a file, or "" for the trace when there is one, else nowhere.
    std::string child_stderr;
};

// Reads DAZIDO_PORT<port>, DAZIDO_BAUD, DAZIDO_BOARDSIZE, DAZIDO_TIMEOUT,
// DAZIDO_TRACE, DAZIDO_SGF and the test aid DAZIDO_TEST_SECOND_MS. False with `error` for a bad
// value.
bool load_config(int port, Config& config, std::string& error);

// Whether DAZIDO_QUIET asks for silence.
bool quiet();

}  // namespace dazido

#endif
