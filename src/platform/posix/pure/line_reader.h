// SPDX-License-Identifier: MIT
// The line reader behind standard input when standard input is the console:
// what a console does with keys while a program reads a line. Pure: it is
// given key characters and says what to echo and when a line is complete.
//
// Keys (from the terminal's own settings where the terminal has one):
//   printable and other characters  appended, echoed
//   erase (Backspace)               removes the last character
//   word erase (Ctrl+W)             removes the last word
//   kill (Ctrl+U), Escape           removes the whole line (Escape does so in
//                                   a console's line editing too)
//   Enter (CR, or LF)               ends the line, delivered with "\n"
//   end-of-file (Ctrl+D)            at the start of a line: end of input, and
//                                   the line ends on the screen too; later in
//                                   a line: delivers the line so far
//   quit (Ctrl+\) and the others    ordinary characters, shown in caret form
//
// The echo keeps track of the cursor's column, so that erasing works across
// a line that wrapped at the window's edge. Columns count from 0; the column
// equal to the width is the state terminals keep after writing the last
// column: the cursor stays on that last cell until the next character wraps
// it. Erasing moves the cursor by sequences every terminal of that kind
// follows, whatever it does with a backspace there:
//   "\b \b"                         an ordinary cell on the cursor's row
//   ESC [ w G, space, ESC [ w G       the last cell (w = width), with the
//                                   cursor still on it
//   ESC [ A, then the same           the last cell of the row above, when
//                                   the cursor is at the start of a row
#ifndef GOCOMTEST_PLATFORM_POSIX_PURE_LINE_READER_H
#define GOCOMTEST_PLATFORM_POSIX_PURE_LINE_READER_H

#include <cstdint>
#include <string>

namespace platform::posix {

struct LineKeys {
    int kill = 0x15;         // Ctrl+U; -1 when the terminal has none
    int end_of_file = 0x04;  // Ctrl+D
    int word_erase = 0x17;   // Ctrl+W
};

class LineReader {
  public:
    enum class Result { more, line, end_of_input };

    explicit LineReader(LineKeys keys = LineKeys{}) : keys_(keys) {}

    // Where the echo starts: the cursor's column (0..width) and the window's
    // width in columns (0 when unknown: then nothing wraps).
    void set_screen(int column, int width) {
        column_ = column;
        width_ = width;
    }
    int column() const { return column_; }
    // True while no character of a line is held.
    bool empty() const { return line_.empty(); }
    // The echo of the line so far, as typed, from the current column (to show
    // it again after the screen was used by others).
    std::string redraw();

    // One key's character byte (code page; 8 is Backspace). With `echo`,
    // what the screen should show is appended to `*echo` (UTF-8; a new line
    // as "\n", for the terminal's output processing to complete). On
    // Result::line the line is ready in take_line().
    Result key(std::uint8_t character, bool echo, std::string* echo_out);

    // The completed line (with its "\n" when Enter ended it); the reader is
    // empty again afterwards.
    std::string take_line();

  private:
    void erase_last(bool echo, std::string* echo_out);
    void erase_cell(std::string* echo_out);
    void show(std::uint8_t c, std::string* echo_out);

    LineKeys keys_;
    int column_ = 0;
    int width_ = 0;
    std::string line_;
    std::string done_;
};

// The cursor's column after `text` is shown from `column` in a window
// `width` columns wide (0: unknown), counted as above: printable characters
// (a UTF-8 character once) advance it, CR and LF return it to 0, a tab goes
// to the next multiple of 8, a backspace moves it back within the row.
int column_after(int column, int width, const std::string& text);

}  // namespace platform::posix

#endif
