// SPDX-License-Identifier: MIT
// dazido-gtp: a GTP engine whose moves come from a dazido line. GTP on
// standard input and output (nothing else is written there: the library's
// "dazido:" lines and ours go to standard error).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_reader.h"
#include "dazido.h"
#include "engine.h"
#include "library_line.h"

namespace {

using namespace dazido_gtp;

volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal_number) { stop_signal = signal_number; }

const char usage[] =
    "usage: dazido-gtp [--line LINE]\n"
    "A GTP engine (on standard input and output) whose moves come from a dazido line.\n"
    "  --line LINE   the line, in the forms of DAZIDO_PORT1 (tcp:HOST:PORT,\n"
    "                listen:[HOST:]PORT, exec:COMMAND, gtp:COMMAND, a device);\n"
    "                without it, DAZIDO_PORT1 describes the line.\n"
    "  --version     the versions of this program and of the library\n";

void say(const std::string& text) {
    // Standard error may be gone; the engine goes on without it.
    std::fprintf(stderr, "dazido-gtp: %s\n", text.c_str());
    std::fflush(stderr);
}

// Writes all of `text` to standard output, resuming after signals. False
// when the board program has stopped reading.
bool write_out(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads what standard input has into the reader, waiting for it. False at
// the end of input (or when it cannot be read); true, having read nothing,
// when a signal came.
bool read_in(CommandReader& reader) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        if (n < 0) say(std::string("standard input: ") + std::strerror(errno));
        reader.finish();
        return false;
    }
    reader.feed(buffer, static_cast<std::size_t>(n));
    return true;
}

// Whether standard input has something to read (or has ended) within
// `wait_ms`.
bool input_waiting(int wait_ms) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, wait_ms) > 0;
}

// How long the board program may be silent during a game before the line
// is read (the library's read then waits up to 10 ms, in which a command is
// not seen): a command that follows an answer at once is never delayed,
// and the peer is still answered within about a tenth of a second.
constexpr int silence_before_line_read_ms = 100;

// While genmove waits: whether the board program is still there to hear the
// answer. A program that has quit has closed its end of our standard output
// (our standard input may end much sooner: a script piped in).
bool board_program_listening() {
    if (stop_signal) return false;
    pollfd out{STDOUT_FILENO, 0, 0};
    if (::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP))) return false;
    return true;
}

// A standard descriptor we were started without is opened on /dev/null:
// else the library's first socket or pipe would take its number, and our
// GTP answers would go down the line.
void fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) ::close(opened);  // fd was taken meanwhile
        }
}

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns, and the flag is seen
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    // A board program that has gone shows as a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

EngineSettings settings_from_environment() {
    EngineSettings settings;
    const char* line = std::getenv("DAZIDO_PORT1");
    if (line && std::strncmp(line, "gtp:", 4) == 0) settings.largest_size = 25;
    long size = 0;
    const char* size_text = std::getenv("DAZIDO_BOARDSIZE");
    if (size_text && parse_whole_number(size_text, 2, settings.largest_size, size))
        settings.size = static_cast<int>(size);
    const char* komi = std::getenv("DAZIDO_KOMI");
    if (komi && valid_komi(komi)) settings.komi = komi;
    settings.version = std::string(DAZIDO_GTP_VERSION) + " (dazido " + dazido_version() + ")";
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--line" && i + 1 < argc) {
            ::setenv("DAZIDO_PORT1", argv[++i], 1);
        } else if (option.compare(0, 7, "--line=") == 0) {
            ::setenv("DAZIDO_PORT1", option.c_str() + 7, 1);
        } else if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("dazido-gtp %s (dazido %s)\n", DAZIDO_GTP_VERSION, dazido_version());
            return 0;
        } else {
            std::fprintf(stderr, "dazido-gtp: %s: unknown option\n%s", option.c_str(), usage);
            return 2;
        }
    }
    fill_closed_standard_descriptors();
    catch_stop_signals();

    LibraryLine line;
    Engine engine(line, settings_from_environment());
    CommandReader reader;
    bool input_open = true;
    int status = 0;
    const Engine::KeepWaiting keep_waiting = board_program_listening;
    while (!stop_signal) {
        if (!reader.has_command()) {
            if (!input_open) break;  // the end of input ends the engine
            // During a game the line is read while the board program is
            // silent; otherwise only its input is waited for.
            if (engine.game_goes_on() && !input_waiting(silence_before_line_read_ms)) {
                engine.read_line_between_commands();
                continue;
            }
            input_open = read_in(reader);
            continue;
        }
        const Command command = reader.take();
        const Reply reply = engine.handle(command, keep_waiting);
        if (engine.wait_given_up()) break;
        if (!write_out(frame_response(command.id, reply.success, reply.text))) {
            say("standard output is closed: the board program has gone");
            status = 1;
            break;
        }
        if (engine.quit_asked()) break;
    }
    engine.shut();
    if (stop_signal) {
        // Ended as the signal asks, the line closed first.
        ::signal(stop_signal, SIG_DFL);
        ::raise(stop_signal);
    }
    return status;
}
