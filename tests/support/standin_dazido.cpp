// SPDX-License-Identifier: MIT
// A stand-in communication library for tests of the real program, one source
// for Linux (libdazido.so) and Windows (dazido.dll, __stdcall, plain names
// from a .def file); standin_os.h holds the few platform calls. It exports
// the five entry points and does what the environment tells it:
//
//   STANDIN_LOG       file to which every call is appended, one line each;
//                     also "load" and "unload" when the library is loaded
//                     and unloaded
//   STANDIN_INITCOM   result of initcom (default 1)
//   STANDIN_NEWGAME   result of newgame (default 1)
//   STANDIN_SENDXY    results of successive sendxy calls, comma separated; the
//                     last one repeats (default 1)
//   STANDIN_MOVES     moves receivexy delivers, "x,y;x,y;..."; once they are
//                     used up it returns zero for ever
//   STANDIN_ZEROS     how many zeros receivexy returns before each move
//                     (default 0)
//   STANDIN_GATE      when set, the k-th move (k from 1) is delivered only
//                     once a file named <STANDIN_GATE><k> exists in the
//                     current folder: the test decides when the opponent's
//                     move comes
//   STANDIN_IDLE_US   microseconds a zero-returning receivexy sleeps, as a
//                     real library waits for its line, so the program's wait
//                     loop does not spin a core (default 1000)
//   STANDIN_NO_WRITE  when 1, receivexy reports moves without storing them
//
// The zeros STANDIN_ZEROS asks for are logged, each run as one line,
// "receivexy 0 xN", so the log stays short however long the program waits;
// the other zeros (after the last move, or while a gate is shut) are not
// logged: how many there are depends on timing.
//
// Variants built from this file: STANDIN_OMIT_INITCOM (no initcom),
// STANDIN_OMIT_NEWGAME (no newgame), STANDIN_CAMEL_INITCOM (exports InitCom
// instead of initcom).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "standin_os.h"

namespace {

using standin_os::env;

long env_number(const char* name, long fallback) {
    std::string value = env(name, "");
    return value.empty() ? fallback : std::strtol(value.c_str(), nullptr, 10);
}

void log_line(const std::string& line) {
    std::string path = env("STANDIN_LOG", "");
    if (!path.empty()) standin_os::append_line(path, line);
}

long pending_zeros = 0;  // counted zero-returning receivexy calls not yet logged

void flush_zeros() {
    if (pending_zeros == 0) return;
    log_line("receivexy 0 x" + std::to_string(pending_zeros));
    pending_zeros = 0;
}

void log_call(const std::string& line) {
    flush_zeros();
    log_line(line);
}

std::vector<std::pair<int, int>> parse_moves(const std::string& text) {
    std::vector<std::pair<int, int>> moves;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        int mx = 0, my = 0;
        if (std::sscanf(text.substr(start, end - start).c_str(), "%d,%d", &mx, &my) == 2)
            moves.emplace_back(mx, my);
        start = end + 1;
    }
    return moves;
}

bool gate_open(std::size_t move_number) {
    std::string gate = env("STANDIN_GATE", "");
    return gate.empty() || standin_os::file_exists(gate + std::to_string(move_number));
}

std::size_t sendxy_calls = 0;
std::size_t moves_delivered = 0;
long zeros_before_move = -1;  // zeros still to return before the next move

void on_load() { log_call("load"); }
void on_unload() { log_call("unload"); }

std::int32_t idle() {
    long us = env_number("STANDIN_IDLE_US", 1000);
    if (us > 0) standin_os::sleep_us(us);
    return 0;
}

}  // namespace

STANDIN_LOAD_HOOKS(on_load, on_unload)

extern "C" {

#ifndef STANDIN_OMIT_INITCOM
#ifdef STANDIN_CAMEL_INITCOM
STANDIN_EXPORT std::int32_t STANDIN_CALL InitCom(std::int32_t port) {
#else
STANDIN_EXPORT std::int32_t STANDIN_CALL initcom(std::int32_t port) {
#endif
    log_call("initcom " + std::to_string(port));
    return static_cast<std::int32_t>(env_number("STANDIN_INITCOM", 1));
}
#endif

STANDIN_EXPORT std::int32_t STANDIN_CALL closecom() {
    log_call("closecom");
    return 1;
}

STANDIN_EXPORT std::int32_t STANDIN_CALL sendxy(std::int32_t sx, std::int32_t sy) {
    log_call("sendxy " + std::to_string(sx) + " " + std::to_string(sy));
    std::string results = env("STANDIN_SENDXY", "1");
    // The n-th comma-separated result, or the last one.
    std::size_t start = 0;
    for (std::size_t i = 0; i < sendxy_calls; ++i) {
        std::size_t comma = results.find(',', start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    ++sendxy_calls;
    return static_cast<std::int32_t>(std::atoi(results.c_str() + start));
}

STANDIN_EXPORT std::int32_t STANDIN_CALL receivexy(std::int32_t* rx, std::int32_t* ry) {
    static const std::vector<std::pair<int, int>> moves = parse_moves(env("STANDIN_MOVES", ""));
    if (moves_delivered >= moves.size()) return idle();
    if (zeros_before_move < 0) zeros_before_move = env_number("STANDIN_ZEROS", 0);
    if (zeros_before_move > 0) {
        --zeros_before_move;
        ++pending_zeros;
        return idle();
    }
    if (!gate_open(moves_delivered + 1)) return idle();
    std::pair<int, int> move = moves[moves_delivered++];
    zeros_before_move = -1;
    log_call("receivexy " + std::to_string(move.first) + " " + std::to_string(move.second));
    if (env("STANDIN_NO_WRITE", "0") != "1") {
        *rx = move.first;
        *ry = move.second;
    }
    return 1;
}

#ifndef STANDIN_OMIT_NEWGAME
STANDIN_EXPORT std::int32_t STANDIN_CALL newgame(std::int32_t colour) {
    log_call("newgame " + std::to_string(colour));
    return static_cast<std::int32_t>(env_number("STANDIN_NEWGAME", 1));
}
#endif

}  // extern "C"
