// SPDX-License-Identifier: MIT
// The SGF game record, rewritten after every move.
#include "game_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files.h"

namespace dazido {

bool GameRecord::start(const std::string& path, int board_size, std::string& error) {
    path_ = path;
    game_ = rules::GameText{};
    game_.size = board_size;
    game_.application = "dazido";
    failure_.clear();
    failure_told_ = false;
    if (path_.empty()) return true;
    if (!write(error)) {
        path_.clear();
        return false;
    }
    return true;
}

void GameRecord::set_komi(const std::string& komi) {
    game_.komi = komi;
    rewrite();
}

void GameRecord::set_ruleset(const std::string& rules) {
    game_.ruleset = rules;
    rewrite();
}

void GameRecord::set_result(const std::string& result) {
    game_.result = result;
    rewrite();
}

void GameRecord::add(Stone colour, int x, int y) {
    game_.moves.push_back({colour, {x, y}});
    rewrite();
}

void GameRecord::set_board_size(int size) {
    game_.size = size;
    rewrite();
}

std::string GameRecord::text() const { return rules::write_sgf(game_); }

bool GameRecord::write(std::string& error) const {
    // Into a file beside the record, made durable, then renamed over it: a
    // crash, a power cut or a full disk midway leaves the last complete
    // record, never a cut one.
    const std::string temporary = temporary_beside(path_);
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        error = "DAZIDO_SGF: " + path_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string record = text();
    bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    written = std::fflush(file) == 0 && written;
    written = written && flush_to_disk(file);
    int saved_errno = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        error = "DAZIDO_SGF: " + path_ + ": " + std::strerror(errno ? errno : saved_errno);
        std::remove(temporary.c_str());
        return false;
    }
    std::string why;
    if (!replace_file(temporary, path_, why)) {
        error = "DAZIDO_SGF: " + path_ + ": " + why;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void GameRecord::rewrite() {
    if (!enabled()) return;
    std::string error;
    // A record that cannot be written must not stop the game; the user is
    // told once, and the file keeps its last complete state.
    if (!write(error) && !failure_told_) {
        failure_told_ = true;
        failure_ = error + " (the record keeps its last complete state)";
    }
}

std::string GameRecord::take_failure() {
    std::string taken;
    taken.swap(failure_);
    return taken;
}

}  // namespace dazido
