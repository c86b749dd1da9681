// SPDX-License-Identifier: MIT
// Ownership of the controlling terminal: opened by name, its input side put
// in raw mode while the program runs, and its exact saved settings (and any
// mode switched on, such as the kitty keyboard flags) restored on every way
// out: close, exit, the terminating signals (restore, then die by the same
// signal with its default action), and job control (restore on Ctrl+Z, raw
// again on continue).
//
// Raw input side, one line per flag:
//   ICANON off   bytes arrive as typed, not a line at a time
//   ECHO off     the line reader echoes, only when the console mode asks
//   ICRNL etc.   off: Enter arrives as CR, LF is Ctrl+Enter
//   IXON off     Ctrl+S and Ctrl+Q are keys, not flow control
//   IEXTEN off   Ctrl+V and Ctrl+O are keys
//   ISIG         on exactly while the console mode has processed input, so
//                that the interrupt key works even while a library call blocks
//                (and the suspend key suspends)
//   VQUIT        disabled: the quit key (Ctrl+\) is an ordinary key, as at a
//                console, where only Ctrl+C has a meaning of its own
//   OPOST        left as it was: "\n" written to the screen still starts a
//                new line
#ifndef GOCOMTEST_PLATFORM_POSIX_TERMINAL_H
#define GOCOMTEST_PLATFORM_POSIX_TERMINAL_H

#include <signal.h>
#include <termios.h>

namespace platform::posix {

// Opens the controlling terminal (/dev/tty), saves its settings, installs the
// restoring signal handlers and puts the input side in raw mode with the
// signal keys live. Returns the descriptor (non-blocking), or -1 when the
// process has no terminal; then nothing was changed.
int terminal_take();

// Puts the input side back in raw mode if a stop left it restored and the
// process now owns the foreground again (a job continued in the background
// gets it only when it is brought forward).
void terminal_reclaim();

// Switches the terminal's signal keys (interrupt, quit, suspend) on or off.
void terminal_set_signal_keys(bool on);

// Pushes the kitty keyboard flags (disambiguate: Escape is a sequence of its
// own); they are popped again on every way out.
void terminal_push_kitty_flags();

// Restores the saved settings, undoes the modes switched on, puts the signal
// handlers back and closes the descriptor. Safe to call more than once.
void terminal_release();

// The settings the terminal had when it was taken (its special characters:
// erase, kill, end-of-file, interrupt...).
const termios& terminal_saved_settings();

// Blocks in the calling thread every signal but the faults it may cause
// itself; `*previous` receives the mask to restore. A thread started while
// they are blocked inherits the mask: the console's reader is started so, so
// that signals are taken by the main thread and only it changes the
// terminal's mode from a handler.
void terminal_block_signals(sigset_t* previous);

// A descriptor that becomes readable when the window size changed, the
// process was continued after a stop, or the reader should look again (see
// terminal_wake); drain it with terminal_take_wakeups.
int terminal_wake_fd();
// Wakes whoever polls terminal_wake_fd (used to stop the reader).
void terminal_wake();
// What terminal_take_wakeups found, as bits.
constexpr int wake_resized = 1;
constexpr int wake_continued = 2;
// Reads what the wake descriptor holds: the wake_ bits of what happened.
int terminal_take_wakeups();

}  // namespace platform::posix

#endif
