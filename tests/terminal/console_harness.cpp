// SPDX-License-Identifier: MIT
// A small program that drives the POSIX console layer the way the program
// does, for the tests to run in a pseudo-terminal:
//
//   console_harness open      prints "valid" or "invalid" (console_open)
//   console_harness lines     reads standard input until its end, printing
//                             each read as got[...]; then "end"
//   console_harness events    prints each key press (char, vk, flags) and
//                             "window" for a size change; q ends it
//   console_harness block     sleeps, as in a library call that blocks
//   console_harness exit      reads one line, then calls exit(3)
//   console_harness fault     reads one line, then writes to a page it may not touch
//   console_harness job [PROGRAM]
//                             runs "events" (or PROGRAM) in a process group of
//                             its own and acts as the shell around it: on a
//                             stop it prints "stopped", takes the terminal back
//                             and waits for a line "fg" to give it back and
//                             continue it
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

void say(const std::string& text) { platform::stdout_write(text.data(), text.size()); }

std::string shown(const char* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int run_lines() {
    platform::ConsoleHandle console = platform::console_open();
    say("ready\n");
    char buffer[256];
    for (;;) {
        std::size_t n = platform::stdin_read(buffer, sizeof buffer);
        if (n == 0) break;
        say("got[" + shown(buffer, n) + "]\n");
    }
    say("end\n");
    platform::console_close(console);
    return 0;
}

int run_events() {
    platform::ConsoleHandle console = platform::console_open();
    say("ready\n");
    for (;;) {
        platform::ConsoleEvent e;
        std::uint32_t read = 0;
        if (!platform::console_read_event(console, &e, &read) || read == 0) break;
        if (e.type == platform::window_buffer_size_event) say("window\n");
        if (e.type != platform::key_event || !e.key_down) continue;
        char line[96];
        std::snprintf(line, sizeof line, "press char=%u vk=0x%02X flags=0x%04X\n", e.character,
                      e.virtual_key, e.control_keys);
        say(line);
        if (e.character == 'q') break;
    }
    platform::console_close(console);
    say("closed\n");
    return 0;
}

int run_block() {
    platform::console_open();
    say("ready\n");
    for (;;) sleep(60);
}

int run_exit() {
    platform::console_open();
    say("ready\n");
    char buffer[64];
    platform::stdin_read(buffer, sizeof buffer);
    std::exit(3);
}

int run_fault() {
    platform::console_open();
    say("ready\n");
    char buffer[64];
    platform::stdin_read(buffer, sizeof buffer);
    // A page that may not be touched: a real fault, which no sanitizer
    // check catches first.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    return 0;
}

int run_job(const char* program) {
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        // Take the foreground, as a shell does for the job it starts.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        if (program != nullptr) {
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(run_events());
    }
    setpgid(child, child);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WUNTRACED) != child) return 1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        if (!WIFSTOPPED(status)) continue;
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        say("stopped\n");
        char line[64];
        ssize_t n = read(STDIN_FILENO, line, sizeof line);
        if (n <= 0 || std::strncmp(line, "fg", 2) != 0) return 1;
        tcsetpgrp(STDIN_FILENO, child);
        kill(-child, SIGCONT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "open") {
        platform::ConsoleHandle console = platform::console_open();
        say(console == platform::invalid_console ? "invalid\n" : "valid\n");
        platform::console_close(console);
        return 0;
    }
    if (what == "lines") return run_lines();
    if (what == "events") return run_events();
    if (what == "block") return run_block();
    if (what == "exit") return run_exit();
    if (what == "job") return run_job(argc > 2 ? argv[2] : nullptr);
    if (what == "fault") return run_fault();
    std::fprintf(stderr, "usage: console_harness open|lines|events|block|exit|fault|job\n");
    return 2;
}
