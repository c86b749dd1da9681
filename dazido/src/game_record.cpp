// The SGF game record, rewritten after every move.
#include "game_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dazido {

bool GameRecord::start(const std::string& path, int board_size, std::string& error) {
    path_ = path;
    size_ = board_size;
    moves_.clear();
    komi_.clear();
    result_.clear();
    if (path_.empty()) return true;
    if (!write(error)) {
        path_.clear();
        return false;
    }
    return true;
}

void GameRecord::set_komi(const std::string& komi) {
    komi_ = komi;
    std::string ignored;
    if (enabled()) write(ignored);
}

void GameRecord::set_result(const std::string& result) {
    result_ = result;
    std::string ignored;
    if (enabled()) write(ignored);
}

void GameRecord::add(Stone colour, int x, int y) {
    moves_ += colour == Stone::black ? ";B[" : ";W[";
    // SGF letters count columns from the left and rows from the top.
    if (x != 0 || y != 0) {
        moves_ += static_cast<char>('a' + x - 1);
        moves_ += static_cast<char>('a' + size_ - y);
    }
    moves_ += "]";
    std::string ignored;
    if (enabled()) write(ignored);  // a record that cannot be written must not stop the game
}

void GameRecord::set_board_size(int size) {
    size_ = size;
    std::string ignored;
    if (enabled()) write(ignored);
}

std::string GameRecord::text() const {
    return "(;GM[1]FF[4]CA[UTF-8]AP[dazido]SZ[" + std::to_string(size_) + "]RU[Japanese]" +
           (komi_.empty() ? "" : "KM[" + komi_ + "]") +
           (result_.empty() ? "" : "RE[" + result_ + "]") + moves_ + ")\n";
}

bool GameRecord::write(std::string& error) const {
    std::FILE* file = std::fopen(path_.c_str(), "w");
    if (!file) {
        error = "DAZIDO_SGF: " + path_ + ": " + std::strerror(errno);
        return false;
    }
    std::string record = text();
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return true;
}

}  // namespace dazido
