// SPDX-License-Identifier: MIT
// Lines of a child's standard error, and the last of them made quotable.
#include "error_output.h"

namespace dazido {

void ErrorOutput::add(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            complete_line();
            continue;
        }
        if (line_.size() >= max_line) complete_line();
        line_ += c;
    }
}

void ErrorOutput::end() {
    if (!line_.empty()) complete_line();
}

void ErrorOutput::complete_line() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (each_line_) each_line_(line_);
    std::string words = quotable(line_, max_words);
    if (!words.empty()) last_words_ = std::move(words);
    line_.clear();
}

std::string quotable(const std::string& text, std::size_t max_bytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            // A terminal escape (colour, cursor): ESC [ parameters final, or
            // ESC and one byte.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '\t') {
            out += ' ';
        } else if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
        }
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > max_bytes) {
        std::size_t cut = max_bytes;
        // Never in the middle of a UTF-8 character: back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) --cut;
        out = out.substr(0, cut) + "...";
    }
    return out;
}

}  // namespace dazido
