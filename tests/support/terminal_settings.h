// SPDX-License-Identifier: MIT
// The terminal settings of a pseudo-terminal, as "stty -g" shows them, for
// checking that a program gave its terminal back exactly as it found it.
#ifndef GOCOMTEST_TESTS_TERMINAL_SETTINGS_H
#define GOCOMTEST_TESTS_TERMINAL_SETTINGS_H

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// AddressSanitizer has a SIGSEGV handler of its own, which the console layer
// runs after restoring the terminal: the process then ends with the
// sanitizer's report and exit status rather than by the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// A terminal's settings in the form "stty -g" prints them.
inline std::string settings_text(const termios& t) {
    std::string out;
    char part[16];
    std::snprintf(part, sizeof part, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
    out = part;
    for (int i = 0; i < NCCS; ++i) {
        std::snprintf(part, sizeof part, ":%x", t.c_cc[i]);
        out += part;
    }
    return out;
}

inline std::string settings_of(const std::string& slave) {
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return "unreadable";
    termios t{};
    std::string text = tcgetattr(fd, &t) == 0 ? settings_text(t) : "unreadable";
    close(fd);
    return text;
}

// What a fresh pseudo-terminal starts with: the settings every session here
// had before the layer took its terminal.
inline std::string fresh_settings() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "none";
    termios t{};
    tcgetattr(slave, &t);
    close(master);
    close(slave);
    return settings_text(t);
}

inline bool is_raw(const std::string& slave) {
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) close(fd);
    return ok && !(t.c_lflag & (ICANON | ECHO)) && !(t.c_iflag & ICRNL);
}

#endif
