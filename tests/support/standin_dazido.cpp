// A stand-in communication library for tests of the real program. It exports
// the five entry points and does what the environment tells it:
//
//   STANDIN_LOG       file to which every call is appended, one line each
//   STANDIN_INITCOM   result of initcom (default 1)
//   STANDIN_NEWGAME   result of newgame (default 1)
//   STANDIN_SENDXY    results of successive sendxy calls, comma separated; the
//                     last one repeats (default 1)
//   STANDIN_MOVES     moves receivexy delivers, "x,y;x,y;..."; once they are
//                     used up it returns zero for ever
//   STANDIN_ZEROS     how many zeros receivexy returns before each move
//                     (default 0)
//   STANDIN_IDLE_US   microseconds a zero-returning receivexy sleeps, as a
//                     real library waits for the line (default 1000)
//   STANDIN_NO_WRITE  when 1, receivexy reports moves without storing them
//
// Runs of zero-returning receivexy calls are logged as one line,
// "receivexy 0 xN", so the log stays short however long the program waits.
//
// Variants built from this file: STANDIN_OMIT_INITCOM (no initcom),
// STANDIN_OMIT_NEWGAME (no newgame), STANDIN_CAMEL_INITCOM (exports InitCom
// instead of initcom).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

long env_number(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

void log_line(const std::string& line) {
    std::string path = env("STANDIN_LOG", "");
    if (path.empty()) return;
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

long pending_zeros = 0;  // zero-returning receivexy calls not yet logged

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
        std::string move = text.substr(start, end - start);
        int mx = 0, my = 0;
        if (std::sscanf(move.c_str(), "%d,%d", &mx, &my) == 2) moves.emplace_back(mx, my);
        start = end + 1;
    }
    return moves;
}

std::size_t sendxy_calls = 0;
std::size_t moves_delivered = 0;
long zeros_before_move = -1;  // zeros still to return before the next move

__attribute__((constructor)) void on_load() { log_call("load"); }
__attribute__((destructor)) void on_unload() { log_call("unload"); }

}  // namespace

extern "C" {

#ifndef STANDIN_OMIT_INITCOM
#ifdef STANDIN_CAMEL_INITCOM
__attribute__((visibility("default"))) int InitCom(int port) {
#else
__attribute__((visibility("default"))) int initcom(int port) {
#endif
    log_call("initcom " + std::to_string(port));
    return static_cast<int>(env_number("STANDIN_INITCOM", 1));
}
#endif

__attribute__((visibility("default"))) int closecom() {
    log_call("closecom");
    return 1;
}

__attribute__((visibility("default"))) int sendxy(int sx, int sy) {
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
    return std::atoi(results.c_str() + start);
}

__attribute__((visibility("default"))) int receivexy(int* rx, int* ry) {
    static const std::vector<std::pair<int, int>> moves = parse_moves(env("STANDIN_MOVES", ""));
    if (zeros_before_move < 0) zeros_before_move = env_number("STANDIN_ZEROS", 0);
    if (moves_delivered >= moves.size() || zeros_before_move > 0) {
        if (zeros_before_move > 0) --zeros_before_move;
        ++pending_zeros;
        long idle = env_number("STANDIN_IDLE_US", 1000);
        if (idle > 0) usleep(static_cast<useconds_t>(idle));
        return 0;
    }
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
__attribute__((visibility("default"))) int newgame(int colour) {
    log_call("newgame " + std::to_string(colour));
    return static_cast<int>(env_number("STANDIN_NEWGAME", 1));
}
#endif

}  // extern "C"
