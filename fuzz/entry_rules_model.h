// SPDX-License-Identifier: MIT
// A second, independent statement of the number-entry rules, kept only to
// check prompt_int against it. It shares no code with the program and is
// written in another shape on purpose: a state machine over one character at
// a time, with the value kept as it grows (saturating) instead of converted
// from a collected text afterwards. Where the two disagree, one of them has
// misread the rules.
#ifndef GOCOMTEST_FUZZ_ENTRY_RULES_MODEL_H
#define GOCOMTEST_FUZZ_ENTRY_RULES_MODEL_H

#include <cstdint>
#include <deque>
#include <string>

class EntryRulesModel {
  public:
    // `reads`: what each read of standard input delivers, in order; an empty
    // read (or running out of reads) is the end of input.
    explicit EntryRulesModel(std::deque<std::string> reads) : reads_(std::move(reads)) {}

    // One entry: shows `prompt` (or leaves it pending once the input has
    // failed) and updates `*variable` as the rules say.
    void entry(const std::string& prompt, std::int32_t* variable);

    bool failed() const { return failed_; }
    // What standard output has received so far, and what is still pending.
    const std::string& shown() const { return shown_; }
    const std::string& pending() const { return pending_; }
    // How many reads of standard input the entries made.
    int reads_made() const { return reads_made_; }

  private:
    // Next character (0..255) or -1 at the end of input; reads when needed.
    int look();
    void take() { ++position_; }

    std::deque<std::string> reads_;
    std::string current_;
    std::size_t position_ = 0;
    bool failed_ = false;
    int reads_made_ = 0;
    std::string shown_;
    std::string pending_;
};

#endif
