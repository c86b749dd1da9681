// SPDX-License-Identifier: MIT
// GTP vertices, commands and the response reader; pure.
#include "gtp_reader.h"

#include <cctype>
#include <optional>

namespace dazido {

namespace {

// Trims only spaces and newlines; tabs are already spaces and other control bytes were dropped by
// push().
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

// The start of a line that is not GTP, printable, for a "dazido:" line.
std::string shown(const std::string& line) {
    // At most 60 bytes are shown, each non-printable byte as '?', with "..." inside the closing
    // quote when the line was longer.
    std::string text;
    for (char c : line.substr(0, 60)) {
        auto u = static_cast<unsigned char>(c);
        text += u >= 32 && u < 127 ? c : '?';
    }
    return "\"" + text + (line.size() > 60 ? "...\"" : "\"");
}

}  // namespace

std::string gtp_vertex(int x, int y, int size) { return rules::gtp_vertex({x, y}, size); }

// x and y are left untouched when the text is not a vertex.
bool parse_gtp_vertex(const std::string& text, int size, int& x, int& y) {
    const std::optional<rules::Point> point = rules::parse_gtp_vertex(text, size);
    if (!point) return false;
    x = point->x;
    y = point->y;
    return true;
}

std::string gtp_reason(const GtpResponse& response) {
    std::string text = trimmed(response.text);
    return text.empty() ? "no reason given" : text;
}

GtpReader::Outcome GtpReader::malformed(const std::string& what) {
    error_ = what;
    line_.clear();
    line_complete_ = false;
    in_response_ = false;
    return Outcome::malformed;
}

GtpReader::Outcome GtpReader::push(std::uint8_t byte) {
    // A skipped line stays in line_ until the next byte so skipped_line() can still show it; it is
    // cleared here.
    if (line_complete_) {
        line_.clear();
        line_complete_ = false;
    }
    if (byte == '\n') return end_of_line();
    if (byte == '\t') byte = ' ';
    // Carriage returns and other control characters are dropped, as GTP
    // asks of both sides.
    if (byte < 32 || byte == 127) return Outcome::need_more;
    line_ += static_cast<char>(byte);
    // Checked at each byte, so the first byte past max_line makes the line malformed.
    if (line_.size() > max_line) return malformed("a line of more than 64 KiB");
    return Outcome::need_more;
}

GtpReader::Outcome GtpReader::end_of_line() {
    if (in_response_) {
        // The empty line ends the response; trimming drops the space after "=id" and any trailing
        // spaces.
        if (line_.empty()) {
            in_response_ = false;
            response_.text = trimmed(response_.text);
            return Outcome::response;
        }
        // The +1 counts each line's newline against max_response.
        response_size_ += line_.size() + 1;
        if (response_size_ > max_response) return malformed("a response of more than 1 MiB");
        response_.text += "\n" + line_;
        response_.raw.push_back(line_);
        line_.clear();
        return Outcome::need_more;
    }
    // Outside a response, a line of spaces only, an empty line or a '#' line is skipped.
    if (line_.find_first_not_of(' ') == std::string::npos || line_[0] == '#') {
        line_complete_ = true;
        return Outcome::skipped;
    }
    if (line_[0] != '=' && line_[0] != '?') return malformed("not a GTP response: " + shown(line_));
    response_ = GtpResponse{};
    response_.success = line_[0] == '=';
    std::size_t i = 1;
    while (i < line_.size() && std::isdigit(static_cast<unsigned char>(line_[i]))) {
        // i reaches 10 only at a tenth digit, so at most 9 digits are read and the id stays below
        // 10^9.
        if (i > 9) return malformed("an id of more than 9 digits: " + shown(line_));
        response_.id = response_.id * 10 + (line_[i] - '0');
        response_.has_id = true;
        ++i;
    }
    // After the id comes a space or the end: "=2" is id 2 with empty text, "= 2" has no id and
    // text "2", "=2x" is malformed.
    if (i < line_.size() && line_[i] != ' ')
        return malformed("not a GTP response: " + shown(line_));
    response_.text = line_.substr(i);
    response_.raw.push_back(line_);
    response_size_ = line_.size() + 1;
    in_response_ = true;
    line_.clear();
    return Outcome::need_more;
}

}  // namespace dazido
