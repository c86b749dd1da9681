// SPDX-License-Identifier: MIT
// A record file read into a position, or one line saying what is wrong with
// it and where: "FILE: byte B: ..." for the syntax, "FILE: node N (byte B):
// ..." for a property or a move.
#ifndef GOBOARD_LOAD_H
#define GOBOARD_LOAD_H

#include <string>

#include "position.h"

namespace goboard {

// Records larger than this are refused (a game record is a few kilobytes).
constexpr std::size_t max_record_bytes = 16u << 20;

// The line for a problem of the text in `name`.
std::string problem_line(const std::string& name, const Problem& problem);

// Reads the file at `path`, in the encoding its CA[] declares. False with
// `error` set (one line, without a newline) when it cannot be read, is in an
// encoding goboard does not read, is no SGF record, or holds an illegal
// move. `missing` tells the first case apart when the file does not exist.
// What the record gave that was left out is in position.warnings (for
// problem_line()).
bool load_position(const std::string& path, Position& position, std::string& error,
                   bool* missing = nullptr);

}  // namespace goboard

#endif
