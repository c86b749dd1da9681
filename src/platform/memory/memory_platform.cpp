// SPDX-License-Identifier: MIT
// The in-memory platform: see memory_platform.h.
#include "platform/memory/memory_platform.h"

#include <cstring>

MemoryPlatform memory;

namespace {

// The only console handle console_open gives out; the functions below ignore whatever handle they
// are passed.
constexpr platform::ConsoleHandle memory_console = 7;

// The handle of the loaded fake library: a pointer to its symbol table.
using SymbolTable = std::map<std::string, platform::LibraryFunction>;

}  // namespace

namespace platform {

// Counts and logs every open, with or without a console, so a test can check that opens and closes
// pair up.
ConsoleHandle console_open() {
    ++memory.open_count;
    memory.log.push_back("console_open");
    return memory.console_present ? memory_console : invalid_console;
}

void console_close(ConsoleHandle) {
    ++memory.close_count;
    memory.log.push_back("console_close");
}

bool console_count_events(ConsoleHandle, std::uint32_t* count) {
    memory.log.push_back("count");
    // With fail_count set, key_waiting takes the failure as no keystroke pending.
    if (memory.fail_count) return false;
    *count = static_cast<std::uint32_t>(memory.events.size());
    return true;
}

bool console_peek_events(ConsoleHandle, std::uint32_t first, ConsoleEvent* out, std::uint32_t max,
                         std::uint32_t* copied) {
    memory.log.push_back("peek");
    // largest_peek records the biggest chunk ever asked for; a backlog of 300 events makes
    // key_waiting ask for 256, then 44.
    if (max > memory.largest_peek) memory.largest_peek = max;
    if (memory.fail_peek) return false;
    // This reply, and the overreport below (max + 1), are the ones key_waiting treats as a failed
    // peek.
    if (memory.peek_copies_nothing) {
        *copied = 0;
        return true;
    }
    std::uint32_t n = 0;
    // Copies from `first` onward without removing anything; fewer than max when the queue ends
    // first.
    for (std::size_t i = first; i < memory.events.size() && n < max; ++i)
        out[n++] = memory.events[i];
    *copied = memory.peek_overreports ? max + 1 : n;
    return true;
}

bool console_read_event(ConsoleHandle, ConsoleEvent* out, std::uint32_t* read) {
    memory.log.push_back("read");
    if (memory.fail_read) return false;
    // A real console would wait here; a script that runs dry delivers nothing.
    if (memory.events.empty()) {
        *read = 0;
        return true;
    }
    *out = memory.events.front();
    // Unlike peeking, reading removes the event it delivers.
    memory.events.pop_front();
    *read = 1;
    return true;
}

bool console_get_mode(ConsoleHandle, std::uint32_t* mode) {
    memory.log.push_back("get_mode");
    if (memory.fail_get_mode) return false;
    *mode = memory.mode;
    return true;
}

bool console_set_mode(ConsoleHandle, std::uint32_t mode) {
    // Each requested mode is logged even when the set then fails and leaves the mode unchanged.
    memory.log.push_back("set_mode " + std::to_string(mode));
    if (memory.fail_set_mode) return false;
    memory.mode = mode;
    return true;
}

std::size_t stdin_read(char* buffer, std::size_t size) {
    ++memory.stdin_read_count;
    memory.log.push_back("stdin_read");
    if (memory.stdin_reads.empty()) return 0;
    std::string& next = memory.stdin_reads.front();
    // A scripted read longer than `size` is delivered over several calls: 5000 bytes into 4096
    // gives 4096, then 904.
    std::size_t n = next.size() < size ? next.size() : size;
    std::memcpy(buffer, next.data(), n);
    if (n == next.size()) {
        memory.stdin_reads.pop_front();
    } else {
        next.erase(0, n);
    }
    return n;
}

void stdout_write(const char* data, std::size_t size) {
    memory.stdout_text.append(data, size);
    // Keeps each write apart as well as the joined text, so tests can see where flushes split the
    // output.
    memory.stdout_writes.emplace_back(data, size);
    memory.log.push_back("stdout_write");
}

LibraryHandle library_load(const char* bare_name) {
    memory.log.push_back(std::string("library_load ") + bare_name);
    auto found = memory.libraries.find(bare_name);
    if (found == memory.libraries.end()) return nullptr;
    ++memory.loaded_count;
    // The handle is the address of the named entry's symbol table, which library_symbol casts
    // back.
    return &found->second;
}

LibraryFunction library_symbol(LibraryHandle library, const char* name) {
    memory.log.push_back(std::string("library_symbol ") + name);
    const SymbolTable& symbols = *static_cast<SymbolTable*>(library);
    auto found = symbols.find(name);
    return found == symbols.end() ? nullptr : found->second;
}

void library_unload(LibraryHandle) {
    // loaded_count returns to its start only when each successful load is unloaded exactly once.
    --memory.loaded_count;
    memory.log.push_back("library_unload");
}

}  // namespace platform
