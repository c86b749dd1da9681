// SPDX-License-Identifier: MIT
// Section map: terminal_style; write_all; the fatal-signal reset (the only
// code that runs inside a signal handler); FollowScreen.
#include "terminal.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace goboard {

TextStyle terminal_style(int fd) {
    TextStyle style;
    if (!isatty(fd)) return style;
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour && *no_colour) return style;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return style;
    const char* colourterm = std::getenv("COLORTERM");
    std::string depth = colourterm ? colourterm : "";
    if (depth == "truecolor" || depth == "24bit") {
        style.colours = ColourDepth::direct;
    } else if (std::strstr(term, "256") || !depth.empty()) {
        style.colours = ColourDepth::c256;
    } else {
        style.colours = ColourDepth::basic;
    }
    // The user's locale decides whether UTF-8 reaches the screen as such.
    if (std::setlocale(LC_CTYPE, ""))
        style.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return style;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;  // a signal came first: write the rest
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

const char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
const char leave_sequence[] = "\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the fatal-signal handler needs, set before the terminal is touched.
volatile sig_atomic_t screen_active = 0;
int saved_in = -1;
int saved_out = -1;
bool have_termios = false;
termios saved_termios;

// Async-signal-safe: tcsetattr and write only.
void undo_terminal() {
    if (have_termios) tcsetattr(saved_in, TCSANOW, &saved_termios);
    ssize_t ignored = write(saved_out, leave_sequence, sizeof leave_sequence - 1);
    (void)ignored;  // nothing to do about a terminal that is gone
}

const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[sizeof fatal_signals / sizeof fatal_signals[0]];

// Gives the terminal back, then hands the signal on to what was there
// before (the default action, or a sanitizer's report): it is raised again
// and arrives once this handler returns.
void on_fatal_signal(int sig) {
    if (screen_active) undo_terminal();
    for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
        if (fatal_signals[i] == sig) sigaction(sig, &previous[i], nullptr);
    }
    raise(sig);
}

}  // namespace

FollowScreen::FollowScreen(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
    for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(fatal_signals[i], &action, &previous[i]);
    }
}

FollowScreen::~FollowScreen() { leave(); }

void FollowScreen::enter() {
    if (entered_) return;
    saved_in = in_;
    saved_out = out_;
    have_termios = isatty(in_) && tcgetattr(in_, &saved_termios) == 0;
    if (have_termios) {
        termios quiet = saved_termios;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // keys neither shown nor held
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z arrive as signals.
        while (tcsetattr(in_, TCSANOW, &quiet) < 0 && errno == EINTR) {
        }
    }
    screen_active = 1;
    entered_ = true;
    write_all(out_, enter_sequence);  // a terminal that cannot be written shows the fault at draw
}

void FollowScreen::leave() {
    if (!entered_) return;
    entered_ = false;
    screen_active = 0;
    if (have_termios) {
        while (tcsetattr(in_, TCSADRAIN, &saved_termios) < 0 && errno == EINTR) {
        }
    }
    write_all(out_, leave_sequence);  // failing: the terminal is gone, nothing to restore
}

bool FollowScreen::draw(const std::string& text) {
    std::string frame = "\x1b[?2026h\x1b[H";
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!first) frame += "\r\n";
        frame.append(text, start, end - start);
        frame += "\x1b[K";
        first = false;
        start = end + 1;
    }
    frame += "\x1b[J\x1b[?2026l";
    return write_all(out_, frame);
}

}  // namespace goboard
