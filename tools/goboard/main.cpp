// goboard: draws the position of a Go game record (SGF) at a terminal, keeps
// drawing it as the game goes on (--follow), or writes it as an SVG picture.
//
//   goboard FILE              the position after the last move, once
//   goboard --follow FILE     the same, redrawn at every change of FILE
//   goboard --svg OUT FILE    the position as an SVG picture in OUT (- : standard output)
//
// Exit status: 0 done; 1 the record cannot be read, holds no SGF game or an
// illegal move, or the output cannot be written; 2 wrong arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "follow.h"
#include "load.h"
#include "svg_board.h"
#include "terminal.h"
#include "text_board.h"

namespace {

using goboard::write_all;

const char usage[] =
    "Usage: goboard FILE\n"
    "       goboard --follow FILE\n"
    "       goboard --svg OUT FILE\n"
    "\n"
    "Draws the position after the last move of the Go game record FILE (SGF, as\n"
    "DAZIDO_SGF writes it). Columns are numbered 1..size from the left and rows\n"
    "1..size from the bottom, as x and y are typed in the program; letters below.\n"
    "\n"
    "  --follow FILE    draw again at every change of FILE, until Ctrl+C or q,\n"
    "                   or until FILE goes away; waits for FILE when it is missing\n"
    "  --svg OUT FILE   write the position as an SVG picture to OUT (- for\n"
    "                   standard output)\n"
    "  --help           this text\n"
    "\n"
    "Colour and Unicode on a terminal that has them; plain ASCII (X Black,\n"
    "O White, . empty, + star point, the last move in parentheses) when NO_COLOR\n"
    "is set or the output is not a terminal.\n";

int fail(const std::string& line, int status = 1) {
    write_all(2, "goboard: " + line + "\n");
    return status;
}

// What the record gave that was left out (a komi that is no number): one
// line each on standard error, the board drawn all the same.
void warn(const std::string& path, const goboard::Position& position) {
    for (const goboard::Problem& w : position.warnings)
        write_all(2, "goboard: warning: " + goboard::problem_line(path, w) + "\n");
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
    if (fd < 0) return fail(temporary + ": " + std::strerror(errno));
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

}  // namespace

int main(int argc, char** argv) {
    // A write to a closed pipe fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        return write_all(1, usage) ? 0 : 1;
    }
    if (argc == 3 && first == "--follow") return goboard::follow(argv[2]);
    if (argc == 4 && first == "--svg") return write_svg(argv[2], argv[3]);
    if (argc == 2 && !first.empty() && first[0] != '-') return draw_once(first);
    write_all(2, usage);
    return 2;
}
