// SPDX-License-Identifier: MIT
// How the command of an exec: or gtp: line is handed to /bin/sh.
#ifndef DAZIDO_SHELL_COMMAND_H
#define DAZIDO_SHELL_COMMAND_H

#include <string>

namespace dazido {

// Whether `command` is a plain list of words: a program and its arguments,
// with nothing the shell would read as syntax (no quotes, $, globs,
// redirections, operators, and no assignment or shell built-in first).
bool is_plain_command(const std::string& command);

// The script `sh -c` runs for `command`. A plain command is prefixed with
// "exec", so the shell becomes the program and none is left in between; any
// other (cd DIR && ./engine, VAR=1 engine, A; B, ( ... ), engine | tee log)
// is run as written, since "exec " in front would change what it means.
std::string shell_script(const std::string& command);

}  // namespace dazido

#endif
