// SPDX-License-Identifier: MIT
// The console line reader; see line_reader.h.
#include "platform/posix/pure/line_reader.h"

#include <string>

#include "platform/posix/pure/code_page.h"

namespace platform::posix {

namespace {

// Control characters are echoed in caret form (^A), two columns wide.
bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

void echo_character(std::uint8_t c, std::string* out) {
    if (c == '\t') {
        out->push_back(' ');
    } else if (is_control(c)) {
        out->push_back('^');
        out->push_back(static_cast<char>(c == 0x7F ? '?' : c + '@'));
    } else {
        char utf8[3];
        out->append(utf8, static_cast<std::size_t>(code_page_to_utf8(c, utf8)));
    }
}

int echo_width(std::uint8_t c) { return (is_control(c) && c != '\t') ? 2 : 1; }

}  // namespace

void LineReader::show(std::uint8_t c, std::string* echo_out) {
    std::string shown;
    echo_character(c, &shown);
    column_ = column_after(column_, width_, shown);
    echo_out->append(shown);
}

void LineReader::erase_cell(std::string* echo_out) {
    if (width_ > 0 && (column_ == 0 || column_ >= width_)) {
        // The cell to erase is the last one of a row: the cursor is at the
        // start of the next row, or still on that cell.
        std::string to_last = "\x1b[" + std::to_string(width_) + "G";
        if (column_ == 0) echo_out->append("\x1b[A");
        echo_out->append(to_last + " " + to_last);
        column_ = width_ - 1;
        return;
    }
    echo_out->append("\b \b");
    if (column_ > 0) --column_;
}

void LineReader::erase_last(bool echo, std::string* echo_out) {
    if (line_.empty()) return;
    std::uint8_t c = static_cast<std::uint8_t>(line_.back());
    line_.pop_back();
    if (!echo) return;
    for (int i = 0; i < echo_width(c); ++i) erase_cell(echo_out);
}

std::string LineReader::redraw() {
    std::string out;
    for (char c : line_) show(static_cast<std::uint8_t>(c), &out);
    return out;
}

LineReader::Result LineReader::key(std::uint8_t c, bool echo, std::string* echo_out) {
    if (c == '\r' || c == '\n') {
        if (echo) echo_out->push_back('\n');
        column_ = 0;
        done_ = line_ + "\n";
        line_.clear();
        return Result::line;
    }
    if (c == keys_.end_of_file) {
        if (line_.empty()) {
            // The line ends on the screen before the input does, as at a
            // console, so that what is written next starts a line of its own.
            if (echo) echo_out->push_back('\n');
            column_ = 0;
            return Result::end_of_input;
        }
        done_ = line_;
        line_.clear();
        return Result::line;
    }
    if (c == 0x08 || c == 0x7F) {
        erase_last(echo, echo_out);
    } else if (c == keys_.kill || c == 0x1B) {
        while (!line_.empty()) erase_last(echo, echo_out);
    } else if (c == keys_.word_erase) {
        while (!line_.empty() && line_.back() == ' ') erase_last(echo, echo_out);
        while (!line_.empty() && line_.back() != ' ') erase_last(echo, echo_out);
    } else {
        line_.push_back(static_cast<char>(c));
        if (echo) show(c, echo_out);
    }
    return Result::more;
}

std::string LineReader::take_line() {
    std::string line;
    line.swap(done_);
    return line;
}

int column_after(int column, int width, const std::string& text) {
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n') {
            column = 0;
        } else if (c == '\b') {
            if (width > 0 && column >= width) column = width - 1;
            if (column > 0) --column;
        } else if (c == '\t') {
            column = (column / 8 + 1) * 8;
            if (width > 0 && column > width) column = width;
        } else if (c >= 0x20 && c != 0x7F && (c & 0xC0) != 0x80) {
            // A character (a UTF-8 continuation byte is part of the last).
            if (width > 0 && column >= width) column = 0;  // it wraps first
            ++column;
        }
    }
    return column;
}

}  // namespace platform::posix
