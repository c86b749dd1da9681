// goboard --follow: draws the record, then draws it again each time it
// changes, until Ctrl+C (or q), until the file goes away, or until its
// folder does. Waits in poll() on inotify and signalfd: no CPU between moves.
#ifndef GOBOARD_FOLLOW_H
#define GOBOARD_FOLLOW_H

#include <string>

namespace goboard {

// Runs the loop; returns the exit status (0 at Ctrl+C, q or the file going
// away; 1 when the folder cannot be watched or the terminal is gone).
int follow(const std::string& path);

}  // namespace goboard

#endif
