// SPDX-License-Identifier: MIT
// The GTP command reader: bytes in, commands out. Pure and incremental: the
// bytes may come in any pieces (a pipe hands over what it has), and a
// command is handed out once its line has ended.
//
// Each line is cleaned as GTP 2 has it: every control byte but tab and line
// feed goes (so CR LF ends a line as LF does), a '#' and what follows it
// go, tabs are spaces; a line left empty or blank is no command. What is
// left is [id] name [arguments...], separated by spaces; an id is a number
// of digits only.
#ifndef DAZIDO_GTP_COMMAND_READER_H
#define DAZIDO_GTP_COMMAND_READER_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace dazido_gtp {

struct Command {
    std::string id;    // the digits as given, "" without an id
    std::string name;  // "" when the line is faulty (see fault)
    std::vector<std::string> arguments;
    // Why the line is no command ("" when it is one): an id with nothing
    // after it, or a line longer than the reader keeps.
    std::string fault;
};

class CommandReader {
  public:
    // A longer line is not kept: it becomes a faulty command of its own.
    // GTP's longest commands are a few dozen bytes.
    static constexpr std::size_t longest_line = 4096;

    // Takes the next bytes of the input.
    void feed(const char* bytes, std::size_t count);
    // The input has ended: a last line without its line feed still counts.
    void finish();

    bool has_command() const { return !ready_.empty(); }
    // The oldest command not yet taken. Only when has_command().
    Command take();

  private:
    void end_line();

    std::string line_;         // the current line, cleaned so far
    bool in_comment_ = false;  // after a '#' on the current line
    bool too_long_ = false;    // the current line has passed longest_line
    std::deque<Command> ready_;
};

// Splits one cleaned line (no control bytes, no '#', tabs made spaces) into
// a command; false when the line is blank.
bool parse_line(const std::string& line, Command& command);

}  // namespace dazido_gtp

#endif
