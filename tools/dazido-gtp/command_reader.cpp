// SPDX-License-Identifier: MIT
#include "command_reader.h"

namespace dazido_gtp {

namespace {

// Only a non-empty run of ASCII digits qualifies: "12a" does not, so in "12a play" the name is
// "12a" and play is an argument.
bool all_digits(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Bytes are handled one at a time, so a line split over any number of feeds reads as if it came
// whole; a line feed ends the line even inside a comment or after an overflow.
void CommandReader::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            end_line();
            continue;
        }
        // After a '#' or an overflow, everything up to the line feed is dropped.
        if (in_comment_ || too_long_) continue;
        if (c == '#') {
            in_comment_ = true;
        } else if (c == '\t') {
            line_ += ' ';
        } else if (c < 0x20 || c == 0x7f) {
            // CR and the other control bytes are dropped.
        } else {
            line_ += static_cast<char>(c);
        }
        // Once the cleaned line reaches 4097 bytes it is cleared and flagged, so memory stays
        // bounded; end_line turns the whole line into one faulty command.
        if (line_.size() > longest_line) {
            too_long_ = true;
            line_.clear();
        }
    }
}

void CommandReader::finish() {
    // An unfinished line that cleaned down to nothing is dropped, but an overflowed one still
    // yields its fault.
    if (!line_.empty() || too_long_) end_line();
}

Command CommandReader::take() {
    // Precondition: has_command() is true; take() on an empty queue is not allowed.
    Command command = std::move(ready_.front());
    ready_.pop_front();
    return command;
}

void CommandReader::end_line() {
    Command command;
    if (too_long_) {
        command.fault = "line longer than " + std::to_string(longest_line) + " bytes";
        ready_.push_back(std::move(command));
    } else if (parse_line(line_, command)) {
        ready_.push_back(std::move(command));
    }
    line_.clear();
    // The comment and overflow state last for one line only.
    in_comment_ = false;
    too_long_ = false;
}

bool parse_line(const std::string& line, Command& command) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        words.push_back(line.substr(start, i - start));
    }
    if (words.empty()) return false;
    // Cleared so fields left over in the caller's Command never leak into this one.
    command = Command{};
    std::size_t first = 0;
    if (all_digits(words[0])) {
        command.id = words[0];
        first = 1;
    }
    // A line holding only an id, such as "7", still becomes a command, keeping its id and carrying
    // a fault.
    if (first == words.size()) {
        command.fault = "a command name must follow the id";
        return true;
    }
    command.name = words[first];
    command.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(first) + 1, words.end());
    return true;
}

}  // namespace dazido_gtp
