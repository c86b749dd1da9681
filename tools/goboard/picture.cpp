// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>

#include "load.h"
#include "safe_text.h"

namespace goboard {

Picture::Picture(const std::string& path, const TextStyle& style, bool fresh)
    : path_(path), style_(style), fresh_(fresh) {}

void Picture::start(std::int64_t now_ms) {
    if (!fresh_) read(now_ms, false);
}

void Picture::changed(std::int64_t now_ms) {
    fresh_ = false;
    read(now_ms, true);
}

void Picture::tick(std::int64_t now_ms) {
    if (deadline_ >= 0 && now_ms >= deadline_) read(now_ms, false);
}

// `patient`: a failure is shown only if the record still fails settle_ms
// after the first failure.
void Picture::read(std::int64_t now_ms, bool patient) {
    Position position;
    std::string error;
    bool missing = false;
    if (load_position(path_, position, error, &missing)) {
        position_ = position;
        have_board_ = true;
        note_.clear();
        deadline_ = -1;
        return;
    }
    if (patient) {
        // The first failure starts the wait; later ones within it change
        // nothing, so a writer that keeps the file broken is shown in time.
        if (deadline_ < 0) deadline_ = now_ms + settle_ms;
        return;
    }
    deadline_ = -1;
    if (missing) {
        note_ =
            have_board_ ? path_ + " is gone; waiting for it to come back" : "waiting for " + path_;
    } else {
        note_ = error;
    }
}

std::string Picture::text(int lines) const {
    std::string notes;
    int note_lines = 0;
    auto add = [&](const std::string& line) {
        notes += terminal_safe(line) + "\n";  // the name may hold control bytes
        ++note_lines;
    };
    if (fresh_) add("waiting for the new game in " + path_);
    if (!note_.empty()) add(note_);
    if (ended_) add("the game has ended (its program is gone); q closes this");
    if (!have_board_ || fresh_) return notes;
    TextStyle style = style_;
    style.max_lines = lines > 0 ? std::max(1, lines - note_lines) : 0;
    return draw_text(position_, path_, style) + notes;
}

}  // namespace goboard
