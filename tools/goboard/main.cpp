// SPDX-License-Identifier: MIT
// goboard: draws the position of a Go game record (SGF) at a terminal, keeps
// drawing it as the game goes on (--follow), or writes it as an SVG picture.
//
//   goboard FILE              the position after the last move, once
//   goboard --follow FILE     the same, redrawn at every change of FILE
//   goboard --svg OUT FILE    the position as an SVG picture in OUT (- : standard output)
//   goboard --version
//
// Exit status: 0 done; 1 the record cannot be read, holds no SGF game or an
// illegal move, or the output cannot be written; 2 wrong arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "follow.h"
#include "load.h"
#include "safe_text.h"
#include "svg_board.h"
#include "terminal.h"
#include "text_board.h"

namespace {

using goboard::write_all;

const char usage[] =
    "Usage: goboard FILE\n"
    "       goboard --follow [--pid PID] [--new] FILE\n"
    "       goboard --svg OUT FILE\n"
    "\n"
    "Draws the position after the last move of the Go game record FILE (SGF, as\n"
    "DAZIDO_SGF writes it). Columns are numbered 1..size from the left and rows\n"
    "1..size from the bottom, as x and y are typed in the program; letters below.\n"
    "\n"
    "  --follow FILE    draw again at every change of FILE, until Ctrl+C or q;\n"
    "                   waits for FILE while it is missing, also when it is\n"
    "                   moved aside or deleted (the board drawn last stays)\n"
    "  --pid PID        with --follow: PID is the game's program; when it ends,\n"
    "                   the picture says so and stays until Ctrl+C or q\n"
    "  --new            with --follow: FILE holds the last game; wait for it to\n"
    "                   be written again before drawing it\n"
    "  --svg OUT FILE   write the position as an SVG picture to OUT (- for\n"
    "                   standard output)\n"
    "  --version        the version\n"
    "  --help           this text\n"
    "\n"
    "Colour and Unicode on a terminal that has them; plain ASCII (X Black,\n"
    "O White, . empty, + star point, the last move in parentheses) when NO_COLOR\n"
    "is set or the output is not a terminal.\n";

// File names may hold control bytes: none reaches the terminal raw.
int fail(const std::string& line, int status = 1) {
    write_all(2, "goboard: " + goboard::terminal_safe(line) + "\n");
    return status;
}

// A wrong command line: what was wrong, then the usage.
int wrong(const std::string& line) {
    fail(line);
    write_all(2, usage);
    return 2;
}

// What the record gave that was left out (a komi that is no number): one
// line each on standard error, the board drawn all the same.
void warn(const std::string& path, const goboard::Position& position) {
    for (const goboard::Problem& w : position.warnings)
        write_all(2, "goboard: warning: " + goboard::terminal_safe(goboard::problem_line(path, w)) +
                         "\n");
}

int draw_once(const std::string& path) {
    goboard::Position position;
    std::string error;
    if (!goboard::load_position(path, position, error)) return fail(error);
    warn(path, position);
    std::string text = goboard::draw_text(position, path, goboard::terminal_style(1));
    if (!write_all(1, text)) return fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
}

// Writes the picture to a temporary file beside OUT and renames it over OUT,
// so OUT is never left half-written.
int write_svg(const std::string& out, const std::string& path) {
    goboard::Position position;
    std::string error;
    if (!goboard::load_position(path, position, error)) return fail(error);
    warn(path, position);
    std::string svg = goboard::draw_svg(position, path);
    if (out == "-") {
        if (!write_all(1, svg))
            return fail(std::string("standard output: ") + std::strerror(errno));
        return 0;
    }
    std::string temporary = out + ".goboard-tmp";
    int fd;
    do {
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    // The user named OUT, not the temporary file: the error names OUT.
    if (fd < 0) return fail(out + ": " + std::strerror(errno));
    bool written = write_all(fd, svg);
    int saved = errno;
    // close can report a failed delayed write (NFS, a full disk).
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written || rename(temporary.c_str(), out.c_str()) != 0) {
        if (written) saved = errno;
        unlink(temporary.c_str());
        return fail(out + ": " + std::strerror(saved));
    }
    return 0;
}

// What the command line asks for.
struct Command {
    bool follow = false;
    bool svg = false;
    std::string out;  // with svg
    std::vector<std::string> files;
    goboard::FollowOptions follow_options;
};

// False with `error` set when the command line is wrong.
bool parse(int argc, char** argv, Command& command, std::string& error) {
    bool options_done = false, pid_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            command.files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--follow") {
            command.follow = true;
        } else if (arg == "--new") {
            command.follow_options.fresh = true;
        } else if (arg == "--svg") {
            if (!has_value) return error = "--svg needs OUT (a file, or - ) and FILE", false;
            command.svg = true;
            command.out = argv[++i];
        } else if (arg == "--pid") {
            std::string value = has_value ? argv[++i] : "";
            char* end = nullptr;
            long pid = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || pid <= 0 || pid > 0x3fffffff)
                return error = "--pid wants a process id, not '" + value + "'", false;
            command.follow_options.pid = static_cast<int>(pid);
            pid_given = true;
        } else {
            return error = "unknown option " + arg, false;
        }
    }
    if (command.follow && command.svg)
        return error = "--follow and --svg do not go together", false;
    if (!command.follow && (pid_given || command.follow_options.fresh))
        return error = std::string(pid_given ? "--pid" : "--new") + " goes with --follow", false;
    if (command.files.empty()) return error = "no record FILE given", false;
    if (command.files.size() > 1)
        return error = "one record FILE at a time, not " + std::to_string(command.files.size()) +
                       " (" + command.files[0] + ", " + command.files[1] +
                       (command.files.size() > 2 ? ", ..." : "") + ")",
               false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a closed pipe fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return write_all(1, usage) ? 0 : 1;
        if (arg == "--version")
            return write_all(1, std::string("goboard ") + GOBOARD_VERSION + "\n") ? 0 : 1;
    }
    Command command;
    std::string error;
    if (!parse(argc, argv, command, error)) return wrong(error);
    if (command.follow) return goboard::follow(command.files[0], command.follow_options);
    if (command.svg) return write_svg(command.out, command.files[0]);
    return draw_once(command.files[0]);
}
