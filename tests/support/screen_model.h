// SPDX-License-Identifier: MIT
// A small model of a terminal's screen, for tests that check what a person
// would see rather than the bytes: it follows the output a line-oriented
// program writes (characters, CR, LF, backspace, tab, cursor up, cursor to a
// column, erase to the end of the row) the way xterm does, including its
// deferred wrap: after a character in the last column the cursor stays on
// that cell until the next character wraps it, and a backspace there moves
// it to the cell before. Rows grow as needed; nothing scrolls.
#ifndef GOCOMTEST_TESTS_SCREEN_MODEL_H
#define GOCOMTEST_TESTS_SCREEN_MODEL_H

#include <string>
#include <vector>

class ScreenModel {
  public:
    explicit ScreenModel(int columns) : columns_(columns), rows_(1, blank()) {}

    void feed(const std::string& bytes) {
        for (unsigned char c : bytes) take(c);
    }

    // A row as shown, without trailing blanks.
    std::string row(int index) const {
        if (index < 0 || index >= static_cast<int>(rows_.size())) return "";
        std::string text = rows_[static_cast<std::size_t>(index)];
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    int row_count() const { return static_cast<int>(rows_.size()); }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }

  private:
    std::string blank() const { return std::string(static_cast<std::size_t>(columns_), ' '); }

    void next_row() {
        ++row_;
        while (row_ >= static_cast<int>(rows_.size())) rows_.push_back(blank());
    }

    void take(unsigned char c) {
        if (escape_ == 1) {
            escape_ = c == '[' ? 2 : 0;
            parameter_ = -1;
            return;
        }
        if (escape_ == 2) {
            if (c >= '0' && c <= '9') {
                parameter_ = (parameter_ < 0 ? 0 : parameter_ * 10) + (c - '0');
                return;
            }
            if (c == ';' || c == '?' || c == '>' || c == '<') return;
            escape_ = 0;
            sequence(c, parameter_ < 0 ? 1 : parameter_);
            return;
        }
        if (c == 0x1B) {
            escape_ = 1;
        } else if (c == '\r') {
            column_ = 0;
            pending_ = false;
        } else if (c == '\n') {
            next_row();
            pending_ = false;
        } else if (c == '\b') {
            if (column_ > 0) --column_;
            pending_ = false;
        } else if (c == '\t') {
            column_ = (column_ / 8 + 1) * 8;
            if (column_ >= columns_) column_ = columns_ - 1;
            pending_ = false;
        } else if (c >= 0x20 && c != 0x7F && (c & 0xC0) != 0x80) {
            if (pending_) {
                column_ = 0;
                next_row();
                pending_ = false;
            }
            // A UTF-8 character occupies one cell, shown here as '?'.
            rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] =
                c < 0x80 ? static_cast<char>(c) : '?';
            if (column_ == columns_ - 1) {
                pending_ = true;
            } else {
                ++column_;
            }
        }
    }

    void sequence(unsigned char final, int n) {
        pending_ = false;
        if (final == 'A') {
            row_ = row_ - n < 0 ? 0 : row_ - n;
        } else if (final == 'G') {
            column_ = (n < 1 ? 1 : n > columns_ ? columns_ : n) - 1;
        } else if (final == 'K') {
            std::string& r = rows_[static_cast<std::size_t>(row_)];
            for (int i = column_; i < columns_; ++i) r[static_cast<std::size_t>(i)] = ' ';
        }
    }

    int columns_;
    std::vector<std::string> rows_;
    int row_ = 0;
    int column_ = 0;
    bool pending_ = false;
    int escape_ = 0;  // 1 after ESC, 2 inside ESC [
    int parameter_ = -1;
};

#endif
