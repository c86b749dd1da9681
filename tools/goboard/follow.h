// SPDX-License-Identifier: MIT
// goboard --follow: draws the record, then draws it again each time it
// changes, until Ctrl+C (or q) or until its folder goes away. The record may
// go away and come back (as with tail -F). Waits in poll() on inotify,
// signalfd and the game's pidfd: no CPU between moves.
#ifndef GOBOARD_FOLLOW_H
#define GOBOARD_FOLLOW_H

#include <string>

namespace goboard {

struct FollowOptions {
    int pid = 0;         // the game's program (0: none); its end is shown
    bool fresh = false;  // the record is the last game's: wait for it to be written
};

// Runs the loop; returns the exit status (0 at Ctrl+C or q; 1 when the
// folder cannot be watched, goes away, or the terminal is gone).
int follow(const std::string& path, const FollowOptions& options);

}  // namespace goboard

#endif
