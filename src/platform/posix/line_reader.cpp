// The console line reader; see line_reader.h.
#include "platform/posix/line_reader.h"

#include "platform/posix/code_page.h"

namespace platform::posix {

namespace {

// Control characters are echoed in caret form (^A), two columns wide.
bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

// Renders one typed byte as it should appear on screen: a tab as one space, a control byte in
// caret form by adding '@' (0x01 becomes "^A"), DEL as "^?", and anything else converted from the
// code page to UTF-8.
void echo_character(std::uint8_t c, std::string* out) {
    if (c == '\t') {
        out->push_back(' ');
    } else if (is_control(c)) {
        out->push_back('^');
        out->push_back(static_cast<char>(c == 0x7F ? '?' : c + '@'));
    } else {
        char utf8[3];
        // Only the byte count that code_page_to_utf8 reports is appended, so the unused tail of
        // the three-byte buffer is never copied.
        out->append(utf8, static_cast<std::size_t>(code_page_to_utf8(c, utf8)));
    }
}

// Columns the echo took, so erasing backs up exactly that far; a tab counts as one because it was
// echoed as one space.
int echo_width(std::uint8_t c) { return (is_control(c) && c != '\t') ? 2 : 1; }

}  // namespace

void LineReader::erase_last(bool echo, std::string* echo_out) {
    if (line_.empty()) return;
    std::uint8_t c = static_cast<std::uint8_t>(line_.back());
    line_.pop_back();
    if (!echo) return;
    // Each "\b \b" steps back a column, blanks it and steps back again; a caret pair needs two.
    for (int i = 0; i < echo_width(c); ++i) echo_out->append("\b \b");
}

LineReader::Result LineReader::key(std::uint8_t c, bool echo, std::string* echo_out) {
    if (c == '\r' || c == '\n') {
        if (echo) echo_out->push_back('\n');
        // The finished text waits in done_ until take_line, and line_ starts empty for the next
        // line.
        done_ = line_ + "\n";
        line_.clear();
        return Result::line;
    }
    if (c == keys_.end_of_file) {
        // A partial line ended this way is delivered without a "\n".
        if (line_.empty()) return Result::end_of_input;
        done_ = line_;
        line_.clear();
        return Result::line;
    }
    // 0x08 and DEL both erase one character whatever the terminal's settings say.
    if (c == 0x08 || c == 0x7F) {
        erase_last(echo, echo_out);
    } else if (c == keys_.kill || c == 0x1B) {
        while (!line_.empty()) erase_last(echo, echo_out);
    } else if (c == keys_.word_erase) {
        while (!line_.empty() && line_.back() == ' ') erase_last(echo, echo_out);
        while (!line_.empty() && line_.back() != ' ') erase_last(echo, echo_out);
    } else {
        line_.push_back(static_cast<char>(c));
        if (echo) echo_character(c, echo_out);
    }
    return Result::more;
}

// The swap hands over done_ and leaves it empty, so a second call returns an empty string.
std::string LineReader::take_line() {
    std::string line;
    line.swap(done_);
    return line;
}

}  // namespace platform::posix
