// SPDX-License-Identifier: MIT
// The game record switched on by DAZIDO_SGF: an SGF file replaced after
// every move (written beside it, then renamed over it), so it is complete
// whenever the game stops, even midway through a write.
#ifndef DAZIDO_GAME_RECORD_H
#define DAZIDO_GAME_RECORD_H

#include <string>

#include "board.h"
#include "sgf_writer.h"

namespace dazido {

class GameRecord {
  public:
    // Starts a record in `path` (empty: no record). False when the file
    // cannot be written.
    bool start(const std::string& path, int board_size, std::string& error);
    // The komi to record ("6.5"); rewrites the file.
    void set_komi(const std::string& komi);
    // The rules both sides know the game is played by (none are recorded
    // until then); rewrites the file.
    void set_ruleset(const std::string& rules);
    // The result ("B+R": White resigned); rewrites the file.
    void set_result(const std::string& result);
    // Adds a move (0,0 is a pass) and rewrites the file.
    void add(Stone colour, int x, int y);
    // The game is played on another size than the record started with (the
    // peer's); rewrites the file.
    void set_board_size(int size);
    bool enabled() const { return !path_.empty(); }
    // The record as SGF text.
    std::string text() const;
    // Why the file could not be rewritten, the first time only; "" otherwise.
    std::string take_failure();

  private:
    bool write(std::string& error) const;
    void rewrite();

    std::string path_;
    rules::GameText game_;
    std::string failure_;
    bool failure_told_ = false;
};

}  // namespace dazido

#endif
