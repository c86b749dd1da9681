// SPDX-License-Identifier: MIT
// The terminal side of goboard (POSIX): what the terminal can show, writes
// that survive signals, and the screen state of --follow, undone on every
// way out.
//
// Escape sequences it sends while following:
//   ESC[?1049h / ESC[?1049l   alternate screen on / off (the shell's screen comes back)
//   ESC[?25l / ESC[?25h       cursor hidden / shown
//   ESC[?7l / ESC[?7h         line wrap off / on (a narrow terminal cuts the board, never
//                             scrolls it)
//   ESC[?2026h / ESC[?2026l   synchronized update around each picture (ignored where unknown)
//   ESC[H, ESC[K, ESC[J       cursor home, erase to the end of the line, of the screen
#ifndef GOBOARD_TERMINAL_H
#define GOBOARD_TERMINAL_H

#include <string>

#include "text_board.h"

namespace goboard {

// The style for output on `fd`: plain ASCII when it is no terminal, when
// NO_COLOR is set (and not empty) or TERM is unset or "dumb"; else colour:
// 24-bit when COLORTERM is truecolor or 24bit, 256 colours when TERM says so
// or COLORTERM is otherwise set, the 16 basic ones else; round stones when
// the locale's character set is UTF-8.
TextStyle terminal_style(int fd);

// Writes all of `text`, resuming after signals and short writes. False
// when the write fails (a closed pipe, a terminal gone): the caller decides;
// the process is never killed by it (SIGPIPE is ignored by main).
bool write_all(int fd, const std::string& text);

// The screen of --follow: alternate screen, hidden cursor, no line wrap, and
// keys neither echoed nor buffered by lines (Ctrl+C still interrupts). All
// of it undone by leave(), by the destructor, and by a fatal signal.
class FollowScreen {
  public:
    FollowScreen(int in_fd, int out_fd);
    ~FollowScreen();
    FollowScreen(const FollowScreen&) = delete;
    FollowScreen& operator=(const FollowScreen&) = delete;

    void enter();
    void leave();
    // Draws `text` (lines ended by '\n') over the previous picture in one
    // write. False when the terminal cannot be written.
    bool draw(const std::string& text);

  private:
    int in_;
    int out_;
    bool entered_ = false;
};

}  // namespace goboard

#endif
