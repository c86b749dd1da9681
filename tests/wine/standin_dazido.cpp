// A stand-in dazido.dll for the Windows tests: exports the five entry points
// (__stdcall, plain names from a .def file) and does what the environment
// says:
//
//   STANDIN_LOG       file to which each call is appended, one line each; also
//                     "load" and "unload" when the DLL is mapped and unmapped
//   STANDIN_INITCOM   result of initcom (default 1)
//   STANDIN_NEWGAME   result of newgame (default 1)
//   STANDIN_SENDXY    results of successive sendxy calls, comma separated; the
//                     last one repeats (default 1)
//   STANDIN_MOVES     moves receivexy delivers, "x,y;x,y;..."; after the last
//                     it returns zero for ever
//   STANDIN_GATE      when set, the k-th move (k from 1) is delivered only once
//                     a file named <STANDIN_GATE><k> exists in the current
//                     folder: the test decides when the opponent's move comes
//
// A zero-returning receivexy sleeps a millisecond, as a real library waits
// for its line, so the program's wait loop does not spin a core; those calls
// are not logged.
//
// Variants: STANDIN_OMIT_NEWGAME (no newgame), STANDIN_CAMEL_INITCOM (InitCom
// instead of initcom); each has its own .def file.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string env(const char* name, const char* fallback) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return fallback;
    return std::string(value, length);
}

// Plain Win32 file calls: this also runs inside DllMain.
void log_line(const std::string& line) {
    std::string path = env("STANDIN_LOG", "");
    if (path.empty()) return;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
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

std::size_t moves_delivered = 0;

bool gate_open(std::size_t move_number) {
    std::string gate = env("STANDIN_GATE", "");
    if (gate.empty()) return true;
    std::string name = gate + std::to_string(move_number);
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) log_line("load");
    if (reason == DLL_PROCESS_DETACH) log_line("unload");
    return TRUE;
}

#ifdef STANDIN_CAMEL_INITCOM
std::int32_t __stdcall InitCom(std::int32_t port) {
#else
std::int32_t __stdcall initcom(std::int32_t port) {
#endif
    log_line("initcom " + std::to_string(port));
    return std::atoi(env("STANDIN_INITCOM", "1").c_str());
}

std::int32_t __stdcall closecom() {
    log_line("closecom");
    return 1;
}

std::int32_t __stdcall sendxy(std::int32_t sx, std::int32_t sy) {
    static std::size_t calls = 0;
    log_line("sendxy " + std::to_string(sx) + " " + std::to_string(sy));
    std::string results = env("STANDIN_SENDXY", "1");
    std::size_t start = 0;  // of the calls-th result, or of the last one
    for (std::size_t i = 0; i < calls; ++i) {
        std::size_t comma = results.find(',', start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    ++calls;
    return std::atoi(results.c_str() + start);
}

std::int32_t __stdcall receivexy(std::int32_t* rx, std::int32_t* ry) {
    static const std::vector<std::pair<int, int>> moves = parse_moves(env("STANDIN_MOVES", ""));
    if (moves_delivered >= moves.size() || !gate_open(moves_delivered + 1)) {
        Sleep(1);
        return 0;
    }
    std::pair<int, int> move = moves[moves_delivered++];
    log_line("receivexy " + std::to_string(move.first) + " " + std::to_string(move.second));
    *rx = move.first;
    *ry = move.second;
    return 1;
}

#ifndef STANDIN_OMIT_NEWGAME
std::int32_t __stdcall newgame(std::int32_t colour) {
    log_line("newgame " + std::to_string(colour));
    return std::atoi(env("STANDIN_NEWGAME", "1").c_str());
}
#endif

}  // extern "C"
