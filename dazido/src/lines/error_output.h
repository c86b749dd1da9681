// SPDX-License-Identifier: MIT
// A child program's standard error as it is read, in chunks of any size: cut
// into lines (for the trace), with its last words kept to say why the child
// ended ("the engine exited with status 1: Could not open weights file").
#ifndef DAZIDO_ERROR_OUTPUT_H
#define DAZIDO_ERROR_OUTPUT_H

#include <cstddef>
#include <functional>
#include <string>

namespace dazido {

class ErrorOutput {
  public:
    // A line longer than this is handed over in pieces.
    static constexpr std::size_t max_line = 1000;
    // The last words are cut to this many bytes (then "...").
    static constexpr std::size_t max_words = 200;

    // `each_line` (may be empty) gets every line, without its end.
    explicit ErrorOutput(std::function<void(const std::string&)> each_line = nullptr)
        : each_line_(std::move(each_line)) {}

    void add(const char* bytes, std::size_t size);
    // The output has ended: a last line without its newline is complete.
    void end();

    // The last line with words in it, made fit to quote in one line: terminal
    // escapes and control bytes removed, spaces trimmed, at most max_words
    // bytes. Empty when the child said nothing.
    const std::string& last_words() const { return last_words_; }

  private:
    void complete_line();

    std::function<void(const std::string&)> each_line_;
    std::string line_;
    std::string last_words_;
};

// `text` fit to quote in one line: see last_words().
std::string quotable(const std::string& text, std::size_t max_bytes);

}  // namespace dazido

#endif
