// SPDX-License-Identifier: MIT
// The console keyboard on POSIX terminals: the console input model (one
// buffer of input events shared by the keyboard poll and line input, an input
// mode with processed, line and echo input) over the controlling terminal.
//
//   Console         the open console: terminal, input buffer, mode, reader
//   reader_loop     a thread that reads the terminal as bytes arrive, decodes
//                   them into the buffer and decides lone ESCs after their
//                   wait, so the buffer fills while the program is busy, as
//                   a console's does
//   signal keys     with the kitty protocol on, the terminal sends the
//                   interrupt and suspend keys as sequences; under processed
//                   input the reader turns them into the signals the terminal
//                   would have sent (the quit key is an ordinary key)
//   platform::      count, peek, read, mode
//   standard input  the line reader over the same buffer
//
// Sequences this file writes to the terminal:
//   ESC [ ? u ESC [ c   at open (unless TERM is unset or "dumb"): asks for the
//                       kitty keyboard flags, then the device attributes; a
//                       terminal without the protocol answers only the second
//   ESC [ > 1 u         when the first reply arrives: kitty flag 1, Escape
//                       becomes ESC [ 27 u (terminal.cpp pops it at exit)
//   "\b \b", "\n"       line-reader echo (output processing adds the CR);
//                       erasing across a wrapped row also moves the cursor
//                       (ESC [ A, ESC [ n G; see line_reader.h)
//   "\r" prompt line     after a stop, when the job is continued at a prompt:
//                       the prompt and the line so far again
//
// No other terminal mode is switched: bracketed paste stays as the shell left
// it (off, normally); if a terminal sends its markers anyway the decoder drops
// them and the pasted text arrives as typed keys.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/console_input.h"
#include "platform/posix/pure/input_buffer.h"
#include "platform/posix/pure/line_reader.h"
#include "platform/posix/terminal.h"

namespace platform::posix {

namespace {

constexpr std::uint32_t default_mode =
    enable_processed_input | enable_line_input | enable_echo_input;

// How long close waits for the terminal to answer the start-up query, so that
// a late answer is not typed into the shell after the program has ended.
constexpr Millis reply_grace = 100;

struct Console {
    int fd = -1;
    std::mutex lock;
    std::condition_variable changed;
    InputBuffer buffer;
    std::uint32_t mode = default_mode;
    bool stopping = false;
    bool hung_up = false;
    bool query_sent = false;
    bool kitty_on = false;
    Millis escape_wait = default_escape_wait;
    termios saved{};
    std::thread reader;
    // Standard input at the console.
    LineReader line;
    std::string line_rest;
    // Times the process was continued after a stop (the reader counts them).
    unsigned continued = 0;
    // Standard output, when it is this terminal: what it wrote since its last
    // line end (the prompt a line is typed after).
    bool stdout_is_terminal = false;
    std::string output_tail;

    explicit Console(std::uint8_t erase_byte) : buffer(erase_byte) {}
};

// Allocated at open and deliberately never freed: at exit the reader is
// stopped by an exit handler, but nothing may be destroyed under it before.
Console* console = nullptr;
Millis requested_escape_wait = default_escape_wait;

Millis now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes all of `data` to the terminal, whose descriptor is non-blocking.
void write_terminal(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;  // the screen is gone; nothing to report to
        }
    }
}

// A special character of the terminal, or -1 when it is disabled.
int special_character(const termios& t, int index) {
    cc_t c = t.c_cc[index];
    return c == _POSIX_VDISABLE ? -1 : c;
}

// Under processed input, takes the interrupt, quit and suspend keys that
// arrived as key events (kitty protocol) out of the buffer from `first` on;
// returns the signals they stand for. Caller holds the lock.
std::vector<int> take_signal_keys(Console* c, std::size_t first) {
    std::vector<int> signals;
    if (!(c->mode & enable_processed_input) || !c->kitty_on) return signals;
    const int keys[2] = {special_character(c->saved, VINTR), special_character(c->saved, VSUSP)};
    const int sigs[2] = {SIGINT, SIGTSTP};
    c->buffer.remove_from(first, [&](const ConsoleEvent& e) {
        if (e.type != key_event || e.character == 0) return false;
        if (e.control_keys & (left_alt_pressed | right_alt_pressed)) return false;
        for (int i = 0; i < 2; ++i) {
            if (keys[i] == e.character) {
                if (e.key_down) signals.push_back(sigs[i]);
                return true;
            }
        }
        return false;
    });
    return signals;
}

void reader_loop(Console* c) {
    std::uint8_t bytes[4096];
    for (;;) {
        int timeout = -1;
        bool watch_terminal;
        {
            std::lock_guard<std::mutex> hold(c->lock);
            if (c->stopping) return;
            Millis deadline = c->buffer.escape_deadline();
            if (deadline >= 0) {
                Millis left = deadline - now_ms();
                timeout = left < 0 ? 0 : static_cast<int>(left);
            }
            watch_terminal = !c->hung_up;
        }
        pollfd fds[2] = {{watch_terminal ? c->fd : -1, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // not expected; no spin
        }
        int woken = (fds[1].revents & POLLIN) ? terminal_take_wakeups() : 0;
        ssize_t got = 0;
        bool gone = false;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            got = read(c->fd, bytes, sizeof bytes);
            // End of file or EIO: the terminal hung up (its window closed).
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) gone = true;
        }

        std::vector<int> signals;
        {
            std::lock_guard<std::mutex> hold(c->lock);
            std::size_t before = c->buffer.size();
            Millis now = now_ms();
            if (got > 0) c->buffer.add_bytes(bytes, static_cast<std::size_t>(got), now);
            c->buffer.tick(now);
            if (woken & wake_continued) ++c->continued;
            if (woken & wake_resized) {
                ConsoleEvent e;
                e.type = window_buffer_size_event;
                c->buffer.add_event(e);
            }
            if (gone) c->hung_up = true;
            if (!c->kitty_on && c->buffer.decoder().kitty_reply_seen()) {
                terminal_push_kitty_flags();
                c->kitty_on = true;
                if (c->escape_wait == default_escape_wait)
                    c->buffer.set_escape_wait(kitty_escape_wait);
            }
            signals = take_signal_keys(c, before);
        }
        c->changed.notify_all();
        for (int sig : signals) kill(0, sig);
    }
}

void stop_reader(Console* c) {
    {
        std::lock_guard<std::mutex> hold(c->lock);
        c->stopping = true;
    }
    terminal_wake();
    if (c->reader.joinable()) c->reader.join();
}

void stop_at_exit() {
    if (console != nullptr && console->fd >= 0) stop_reader(console);
}

bool is_open(ConsoleHandle handle) {
    return console != nullptr && console->fd >= 0 && handle == console->fd;
}

// Writes line-reader echo. A new line needs a carriage return unless the
// terminal's output processing adds one.
void show_echo(Console* c, std::string text) {
    bool adds_return = (c->saved.c_oflag & OPOST) && (c->saved.c_oflag & ONLCR);
    if (!adds_return) {
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 2))
            text.replace(at, 1, "\r\n");
    }
    write_terminal(c->fd, text.data(), text.size());
}

// The window's width in columns, or 0 when the terminal does not say.
int window_width(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// True when `fd` is the controlling terminal.
bool is_controlling_terminal(int fd) { return isatty(fd) && tcgetpgrp(fd) != -1; }

// After the process was continued at a prompt: the prompt and the line so far
// again, from the start of the row, as line editors do.
void redraw_line(Console* c) {
    if (tcgetpgrp(c->fd) != getpgrp()) return;  // continued in the background
    int width = window_width(c->fd);
    c->line.set_screen(column_after(0, width, c->output_tail), width);
    show_echo(c, "\r" + c->output_tail + c->line.redraw());
}

}  // namespace

void console_note_output(const char* data, std::size_t size) {
    Console* c = console;
    if (c == nullptr || c->fd < 0 || !c->stdout_is_terminal) return;
    std::string text(data, size);
    std::size_t end = text.rfind('\n');
    if (end != std::string::npos) {
        c->output_tail = text.substr(end + 1);
    } else {
        c->output_tail += text;
    }
    // A prompt is short; a long tail only says the row has wrapped.
    constexpr std::size_t tail_limit = 4096;
    if (c->output_tail.size() > tail_limit)
        c->output_tail.erase(0, c->output_tail.size() - tail_limit);
}

bool console_is_stdin() {
    if (console == nullptr || console->fd < 0) return false;
    // /dev/tty has a device number of its own, so the two descriptors cannot
    // be compared; but only the controlling terminal answers tcgetpgrp.
    return is_controlling_terminal(STDIN_FILENO);
}

std::size_t console_read_stdin(char* buffer, std::size_t size) {
    Console* c = console;
    if (size == 0) return 0;
    unsigned continued_seen;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        continued_seen = c->continued;
    }
    for (;;) {
        if (!c->line_rest.empty()) {
            std::size_t n = c->line_rest.size() < size ? c->line_rest.size() : size;
            std::memcpy(buffer, c->line_rest.data(), n);
            c->line_rest.erase(0, n);
            return n;
        }
        ConsoleEvent e;
        std::uint32_t mode;
        bool redraw = false;
        {
            std::unique_lock<std::mutex> hold(c->lock);
            c->changed.wait(hold, [c, continued_seen] {
                return !c->buffer.empty() || c->hung_up || c->continued != continued_seen;
            });
            mode = c->mode;
            if (c->continued != continued_seen) {
                continued_seen = c->continued;
                redraw = true;
            } else {
                if (c->buffer.empty()) return 0;
                e = c->buffer.pop();
            }
        }
        if (redraw) {
            if ((mode & enable_line_input) && (mode & enable_echo_input)) redraw_line(c);
            continue;
        }
        // Line input reads characters only: key releases, keys without a
        // character and other events are consumed and go nowhere.
        if (e.type != key_event || !e.key_down || e.character == 0) continue;
        bool echo = (mode & enable_echo_input) != 0;
        int repeat = e.repeat_count > 1 ? e.repeat_count : 1;
        for (int i = 0; i < repeat; ++i) {
            if (!(mode & enable_line_input)) {
                c->line_rest.push_back(static_cast<char>(e.character));
                std::string shown;
                if (echo) {
                    LineReader single;
                    single.key(e.character, true, &shown);
                    show_echo(c, shown);
                }
                continue;
            }
            // Where the echo starts: after the prompt when the line is new,
            // else where the last echo left the cursor.
            int width = window_width(c->fd);
            int column =
                c->line.empty() ? column_after(0, width, c->output_tail) : c->line.column();
            c->line.set_screen(column, width);
            std::string shown;
            LineReader::Result r = c->line.key(e.character, echo, &shown);
            if (!shown.empty()) show_echo(c, shown);
            if (shown.find('\n') != std::string::npos) c->output_tail.clear();
            if (r == LineReader::Result::end_of_input) return 0;
            if (r == LineReader::Result::line) c->line_rest += c->line.take_line();
        }
    }
}

void console_set_escape_wait(std::int64_t milliseconds) {
    requested_escape_wait = milliseconds;
    if (console == nullptr) return;
    std::lock_guard<std::mutex> hold(console->lock);
    console->escape_wait = milliseconds;
    console->buffer.set_escape_wait(milliseconds);
}

bool console_kitty_protocol_on() {
    if (console == nullptr) return false;
    std::lock_guard<std::mutex> hold(console->lock);
    return console->kitty_on;
}

void console_inject_events(const ConsoleEvent* events, std::size_t count) {
    if (console == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(console->lock);
        for (std::size_t i = 0; i < count; ++i) console->buffer.add_event(events[i]);
    }
    console->changed.notify_all();
}

}  // namespace platform::posix

namespace platform {

using namespace platform::posix;

ConsoleHandle console_open() {
    if (console != nullptr && console->fd >= 0) return console->fd;
    int fd = terminal_take();
    if (fd < 0) return invalid_console;

    const termios& saved = terminal_saved_settings();
    int erase = special_character(saved, VERASE);
    console = new Console(erase == 0x08 ? 0x08 : 0x7F);
    Console* c = console;
    c->fd = fd;
    c->saved = saved;
    c->escape_wait = requested_escape_wait;
    c->buffer.set_escape_wait(requested_escape_wait);
    LineKeys keys;
    keys.kill = special_character(saved, VKILL);
    keys.end_of_file = special_character(saved, VEOF);
    keys.word_erase = special_character(saved, VWERASE);
    c->line = LineReader(keys);
    c->stdout_is_terminal = is_controlling_terminal(STDOUT_FILENO);

    const char* term = std::getenv("TERM");
    if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) {
        static const char query[] = "\x1b[?u\x1b[c";
        write_terminal(fd, query, sizeof query - 1);
        c->query_sent = true;
    }
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(stop_at_exit);
        exit_hook = true;
    }
    // The reader never takes a signal: it inherits a mask that blocks them.
    sigset_t previous;
    terminal_block_signals(&previous);
    c->reader = std::thread(reader_loop, c);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return fd;
}

void console_close(ConsoleHandle handle) {
    if (!is_open(handle)) return;
    Console* c = console;
    {
        std::unique_lock<std::mutex> hold(c->lock);
        if (c->query_sent) {
            c->changed.wait_for(hold, std::chrono::milliseconds(reply_grace), [c] {
                return c->buffer.decoder().device_attributes_seen() || c->hung_up;
            });
        }
    }
    stop_reader(c);
    terminal_release();
    c->fd = -1;
}

bool console_count_events(ConsoleHandle handle, std::uint32_t* count) {
    if (!is_open(handle)) return false;
    terminal_reclaim();
    std::lock_guard<std::mutex> hold(console->lock);
    *count = static_cast<std::uint32_t>(console->buffer.size());
    return true;
}

bool console_peek_events(ConsoleHandle handle, std::uint32_t first, ConsoleEvent* out,
                         std::uint32_t max, std::uint32_t* copied) {
    if (!is_open(handle)) return false;
    std::lock_guard<std::mutex> hold(console->lock);
    *copied = static_cast<std::uint32_t>(console->buffer.peek(first, out, max));
    return true;
}

bool console_read_event(ConsoleHandle handle, ConsoleEvent* out, std::uint32_t* read) {
    *read = 0;
    if (!is_open(handle)) return false;
    terminal_reclaim();
    Console* c = console;
    std::unique_lock<std::mutex> hold(c->lock);
    c->changed.wait(hold, [c] { return !c->buffer.empty() || c->hung_up; });
    if (c->buffer.empty()) return false;
    *out = c->buffer.pop();
    *read = 1;
    return true;
}

bool console_get_mode(ConsoleHandle handle, std::uint32_t* mode) {
    if (!is_open(handle)) return false;
    std::lock_guard<std::mutex> hold(console->lock);
    *mode = console->mode;
    return true;
}

bool console_set_mode(ConsoleHandle handle, std::uint32_t mode) {
    if (!is_open(handle)) return false;
    {
        std::lock_guard<std::mutex> hold(console->lock);
        console->mode = mode;
    }
    terminal_set_signal_keys((mode & enable_processed_input) != 0);
    return true;
}

}  // namespace platform
