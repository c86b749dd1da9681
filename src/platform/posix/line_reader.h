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
//   end-of-file (Ctrl+D)            at the start of a line: end of input;
//                                   later in a line: delivers the line so far
#ifndef GOCOMTEST_PLATFORM_POSIX_LINE_READER_H
#define GOCOMTEST_PLATFORM_POSIX_LINE_READER_H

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

    LineKeys keys_;
    std::string line_;
    std::string done_;
};

}  // namespace platform::posix

#endif
