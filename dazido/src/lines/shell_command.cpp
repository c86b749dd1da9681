// SPDX-License-Identifier: MIT
// Plain commands told apart from shell syntax, with a list of safe bytes
// rather than a list of special ones: a byte not known to be safe sends the
// command to the shell as written, which is always correct, only one process
// longer.
#include "shell_command.h"

#include <cstring>

namespace dazido {

namespace {

bool plain_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("-_./,:+@%=^ \t", c) != nullptr);
}

// First words that are no program: "exec" before them would fail or change
// their meaning.
constexpr const char* not_programs[] = {
    "exec",     "cd",      ".",       "eval", "export", "set",    "unset",
    "readonly", "command", "builtin", "trap", "ulimit", "umask",  "if",
    "while",    "until",   "for",     "case", "time",   "source", "exit"};

}  // namespace

bool is_plain_command(const std::string& command) {
    for (char c : command)
        if (!plain_byte(c)) return false;
    const auto start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    const auto end = command.find_first_of(" \t", start);
    const std::string first = command.substr(start, end == std::string::npos ? end : end - start);
    if (first.find('=') != std::string::npos) return false;  // an assignment
    for (const char* word : not_programs)
        if (first == word) return false;
    return true;
}

std::string shell_script(const std::string& command) {
    return is_plain_command(command) ? "exec " + command : command;
}

}  // namespace dazido
