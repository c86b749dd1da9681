// SPDX-License-Identifier: MIT
// What goboard --follow shows: the board of the record, or while there is
// none a line saying why, and below it what has happened since (a record
// that reads wrong, a record gone, the game over). Pure apart from reading
// the record; the time comes in as a number, so the waits are tested
// without sleeping.
//
// Writers that save in two steps (empty the file, then write it; or delete
// it, then create it) leave a moment in which the record does not read. A
// failed reading therefore keeps the picture as it was for settle_ms; only
// if the record still does not read then is the fault shown. The last good
// board stays on screen with the fault below it: never half a board.
#ifndef GOBOARD_PICTURE_H
#define GOBOARD_PICTURE_H

#include <cstdint>
#include <string>

#include "position.h"
#include "text_board.h"

namespace goboard {

class Picture {
  public:
    static constexpr std::int64_t settle_ms = 300;

    // `fresh`: the file holds the last game; nothing of it is drawn until it
    // has been written again.
    Picture(const std::string& path, const TextStyle& style, bool fresh = false);

    // The first look at the record (none when fresh).
    void start(std::int64_t now_ms);
    // The record was written, replaced, moved or deleted.
    void changed(std::int64_t now_ms);
    // Call when the deadline has come.
    void tick(std::int64_t now_ms);
    // When tick is due; -1: nothing is awaited.
    std::int64_t deadline_ms() const { return deadline_; }
    // The game's program has ended: the board is final.
    void game_ended() { ended_ = true; }

    // The picture in at most `lines` lines (0: no limit), each ended by '\n'.
    std::string text(int lines = 0) const;

  private:
    void read(std::int64_t now_ms, bool patient);

    std::string path_;
    TextStyle style_;
    bool fresh_;
    bool have_board_ = false;
    Position position_;
    std::string note_;
    std::int64_t deadline_ = -1;
    bool ended_ = false;
};

}  // namespace goboard

#endif
