// SPDX-License-Identifier: MIT
// The goboard program as a user runs it: its one-line errors and exit
// statuses; plain text wherever it cannot know the terminal; a game GNU Go
// played and recorded, drawn and compared with the position GNU Go itself
// reports; --follow in a pseudo-terminal while the record is replaced, the
// way the library writes it; and the SVG picture rendered to pixels.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "terminal_settings.h"
#include "vocabulary.h"

#ifdef GOBOARD_HAVE_PNG
#include <png.h>
#endif

namespace {

const std::string goboard = GOBOARD_BIN;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces `path` by a rename, as the library does: readers never see it half-written.
void replace_file(const std::string& path, const std::string& text) {
    write_file(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line with its output and errors caught in files.
Outcome run(const std::string& dir, const std::string& command) {
    Outcome r;
    int raw = std::system(
        ("cd " + dir + " && " + command + " >" + dir + "/out.txt 2>" + dir + "/err.txt").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(dir + "/out.txt");
    r.err = read_file(dir + "/err.txt");
    return r;
}

std::string find_program(const std::vector<std::string>& places) {
    for (const std::string& p : places)
        if (access(p.c_str(), X_OK) == 0) return p;
    return "";
}

// A session of goboard with these arguments and settings, in `dir`.
PtyOptions session(std::vector<std::string> args, std::vector<std::string> env,
                   const std::string& dir) {
    PtyOptions options;
    options.argv = {goboard};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = std::move(env);
    options.cwd = dir;
    return options;
}

// ---- Errors ----------------------------------------------------------------

struct BadInput {
    const char* file;
    const char* content;  // nullptr: the file does not exist
    const char* line;
};

TEST(GoboardProgram, BadInputGivesOneLineAndNoBoard) {
    const BadInput cases[] = {
        {"missing.sgf", nullptr, "goboard: missing.sgf: No such file or directory\n"},
        {"notes.txt", "shopping: eggs, milk\n",
         "goboard: notes.txt: byte 0: not an SGF game record (no \"(;\" in it)\n"},
        {"cut.sgf", "(;SZ[9];B[ee];W[d",
         "goboard: cut.sgf: node 2 (byte 15): the value of W is never closed by ']'\n"},
        {"taken.sgf", "(;SZ[9];B[ee];W[ee])",
         "goboard: taken.sgf: node 2 (byte 15): White's move 2 at 5,5 (E5) is illegal: "
         "point already occupied\n"},
        {"cut-name.sgf", "(;SZ[9];B[ee];K",
         "goboard: cut-name.sgf: node 2 (byte 14): the record ends at property K, before its "
         "value (cut short?)\n"},
        {"koi8.sgf", "(;CA[KOI8-R]SZ[9];B[ee])",
         "goboard: koi8.sgf: CA[KOI8-R]: an encoding goboard does not read (it reads UTF-8, "
         "Shift_JIS, EUC-JP, GB2312/GBK, EUC-KR and ISO-8859-1)\n"},
    };
    std::string dir = make_temp_dir("goboard-bad");
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.content) write_file(dir + "/" + c.file, c.content);
        for (std::string mode : {"", "--svg pic.svg "}) {
            Outcome r = run(dir, goboard + " " + mode + c.file);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.line);
            EXPECT_EQ(r.out, "");
        }
        struct stat st;
        EXPECT_NE(stat((dir + "/pic.svg").c_str(), &st), 0) << "a picture of a bad record";
    }
}

// Records from the wild: a komi and handicap that are no number give one
// warning line each and the board all the same; a Shift_JIS comment whose
// second byte is '\\' keeps Black's move.
TEST(GoboardProgram, RecordsFromTheWildAreDrawn) {
    std::string dir = make_temp_dir("goboard-wild");
    write_file(dir + "/km.sgf", "(;SZ[9]KM[6,5]HA[];B[ee])");
    write_file(dir + "/sjis.sgf", std::string("(;CA[Shift_JIS]SZ[9]PB[") + "\x95\x5c" + "]C[" +
                                      "\x83\x5c" + "];B[ee])");
    for (std::string mode : {"", "--svg - "}) {
        SCOPED_TRACE(mode);
        Outcome r = run(dir, goboard + " " + mode + "km.sgf");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "goboard: warning: km.sgf: node 0 (byte 9): KM[6,5]: read as 6.5\n"
                  "goboard: warning: km.sgf: node 0 (byte 16): HA[]: not a number; no handicap "
                  "shown\n");
        EXPECT_NE(r.out.find(mode.empty() ? "komi 6.5" : "</svg>"), std::string::npos) << r.out;
    }
    Outcome r = run(dir, goboard + " sjis.sgf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("move 1: Black 5,5 (E5)"), std::string::npos) << r.out;
}

// Output into a pipe is plain text, whatever TERM says.
TEST(GoboardProgram, PipeGetsPlainText) {
    std::string dir = make_temp_dir("goboard-pipe");
    write_file(dir + "/g.sgf", "(;SZ[9];B[ee];W[cg])");
    Outcome r = run(dir, "TERM=xterm-256color LANG=C.UTF-8 " + goboard + " g.sgf | cat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("3 . .(O). . . + . . 3"), std::string::npos) << r.out;
}

// At a terminal: colour and Unicode when TERM and the locale have them, at
// the depth TERM and COLORTERM say, the last move between brackets of the
// mark colour; plain ASCII with NO_COLOR.
TEST(GoboardProgram, TerminalGetsColourUnlessNoColor) {
    std::string dir = make_temp_dir("goboard-tty");
    write_file(dir + "/g.sgf", "(;SZ[9];B[ee];W[cg])");
    struct Case {
        std::vector<std::string> env;
        const char* board;  // the board's background
        const char* mark;   // the brackets' colour
    };
    const Case cases[] = {
        {{"TERM=xterm", "COLORTERM="}, "\x1b[40m", "\x1b[93m"},
        {{"TERM=xterm-256color", "COLORTERM="}, "\x1b[48;5;131m", "\x1b[38;5;226m"},
        {{"TERM=xterm-256color", "COLORTERM=truecolor"},
         "\x1b[48;2;156;106;70m",
         "\x1b[38;2;255;255;0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env[0] + " " + c.env[1]);
        std::vector<std::string> env = c.env;
        env.push_back("LC_ALL=C.UTF-8");
        PtySession s(session({"g.sgf"}, env, dir));
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(WEXITSTATUS(s.exit_status()), 0);
        EXPECT_NE(s.output().find(c.board), std::string::npos) << s.output();
        EXPECT_NE(s.output().find(std::string("\x1b[1m") + c.mark + "(\x1b[22m"), std::string::npos)
            << s.output();
        EXPECT_EQ(count_occurrences(s.output(), "\u25c9"), 2) << s.output();
    }
    {
        PtySession s(
            session({"g.sgf"}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "NO_COLOR=1"}, dir));
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
        EXPECT_NE(s.output().find("3 . .(O). . . + . . 3"), std::string::npos) << s.output();
    }
}

// The command line: what was wrong comes first, then the usage (status 2);
// --version; the error of --svg names the file the user gave; control bytes
// in a file name never reach the terminal.
TEST(GoboardProgram, CommandLineFaultsSayWhatWasWrong) {
    std::string dir = make_temp_dir("goboard-args");
    write_file(dir + "/g.sgf", "(;SZ[9];B[ee])");
    struct Case {
        const char* args;
        int status;
        const char* first_line;  // of standard error
    };
    const Case cases[] = {
        {"", 2, "goboard: no record FILE given"},
        {"--svg", 2, "goboard: --svg needs OUT (a file, or - ) and FILE"},
        {"--svg out.svg", 2, "goboard: no record FILE given"},
        {"--frobnicate g.sgf", 2, "goboard: unknown option --frobnicate"},
        {"g.sgf g.sgf", 2, "goboard: one record FILE at a time, not 2 (g.sgf, g.sgf)"},
        {"--follow --svg o.svg g.sgf", 2, "goboard: --follow and --svg do not go together"},
        {"--pid 12 g.sgf", 2, "goboard: --pid goes with --follow"},
        {"--follow --pid x g.sgf", 2, "goboard: --pid wants a process id, not 'x'"},
        {"--svg /nonexistent/out.svg g.sgf", 1,
         "goboard: /nonexistent/out.svg: No such file or directory"},
        {"\"$(printf 'a\\033[2Jb.sgf')\"", 1, "goboard: a?[2Jb.sgf: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(dir, goboard + " " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << r.err;
        EXPECT_EQ(r.err.find("Usage: goboard FILE") != std::string::npos, c.status == 2) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    Outcome version = run(dir, goboard + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("goboard ", 0), 0u) << version.out;
    // The title of the picture: no escape sequence from the name either.
    write_file(dir + "/b\x1b[2J.sgf", "(;SZ[9];B[ee])");
    PtySession s(session({"b\x1b[2J.sgf"}, {"TERM=xterm", "LC_ALL=C.UTF-8"}, dir));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_NE(s.output().find("b?[2J.sgf  9x9"), std::string::npos) << s.output();
}

// ---- A real game -------------------------------------------------------------

// The stones of one colour in a plain picture, as GNU Go names points ("E5").
std::set<std::string> stones_drawn(const std::string& picture, int size, char glyph) {
    static const char letters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    int label = size >= 10 ? 2 : 1;
    std::set<std::string> found;
    std::istringstream lines(picture);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < static_cast<std::size_t>(label + 2 * size)) continue;
        int y = std::atoi(line.substr(0, static_cast<std::size_t>(label)).c_str());
        if (y < 1 || y > size) continue;
        for (int x = 1; x <= size; ++x) {
            if (line[static_cast<std::size_t>(label + 2 * x - 1)] == glyph)
                found.insert(letters[x - 1] + std::to_string(y));
        }
    }
    return found;
}

std::set<std::string> words(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.insert(w);
    return out;
}

// GNU Go plays itself and keeps its own record (-o); goboard draws that
// record, and every stone and both capture counts must be where GNU Go,
// loading the same record, says they are.
TEST(GoboardGnuGo, DrawsTheGameGnuGoRecorded) {
    std::string gnugo = find_program({"/usr/games/gnugo", "/usr/bin/gnugo"});
    if (gnugo.empty()) GTEST_SKIP() << "GNU Go is not installed (scripts/install-deps gnugo)";
    std::string dir = make_temp_dir("goboard-gnugo");
    struct Game {
        int size;
        int seed;
    };
    for (Game game : {Game{9, 3}, Game{13, 2}}) {
        SCOPED_TRACE("size " + std::to_string(game.size));
        std::string sgf = "game" + std::to_string(game.size) + ".sgf";
        Outcome play =
            run(dir, "printf 'play 400\\nquit\\n' | " + gnugo +
                         " --mode ascii --level 1 --boardsize " + std::to_string(game.size) +
                         " --seed " + std::to_string(game.seed) + " -o " + sgf);
        ASSERT_EQ(play.status, 0) << play.err;
        std::string record = read_file(dir + "/" + sgf);
        ASSERT_NE(record.find(";B["), std::string::npos) << record;

        Outcome view = run(dir, "printf 'loadsgf " + sgf +
                                    "\\nlist_stones black\\nlist_stones white\\ncaptures "
                                    "black\\ncaptures white\\n' | " +
                                    gnugo + " --mode gtp --quiet");
        ASSERT_EQ(view.status, 0) << view.err;
        // Five answers, each "= ..." and a blank line.
        std::vector<std::string> answers;
        std::istringstream in(view.out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("= ", 0) == 0 || line == "=") answers.push_back(line.substr(1));
        ASSERT_EQ(answers.size(), 5u) << view.out;

        Outcome drawn = run(dir, goboard + " " + sgf);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_EQ(stones_drawn(drawn.out, game.size, 'X'), words(answers[1])) << drawn.out;
        EXPECT_EQ(stones_drawn(drawn.out, game.size, 'O'), words(answers[2])) << drawn.out;
        EXPECT_NE(drawn.out.find("taken: Black " + words(answers[3]).begin()->substr(0) +
                                 ", White " + *words(answers[4]).begin()),
                  std::string::npos)
            << drawn.out << view.out;
        EXPECT_FALSE(words(answers[1]).empty());
    }
}

// ---- --follow ---------------------------------------------------------------------

std::string game_of(int moves) {
    const char* points[] = {"ee", "cg", "gc", "cc", "gg", "ec"};
    std::string sgf = "(;GM[1]FF[4]CA[UTF-8]AP[dazido]SZ[9]RU[Japanese]";
    for (int i = 0; i < moves; ++i) sgf += std::string(i % 2 ? ";W[" : ";B[") + points[i] + "]";
    return sgf + ")\n";
}

// Every picture starts at the top left corner: one per redraw.
const std::string redraw = "\x1b[?2026h\x1b[H";

TEST(GoboardFollow, RedrawsOncePerReplacementAndRestoresTheTerminal) {
    std::string dir = make_temp_dir("goboard-follow");
    std::string path = dir + "/game.sgf";
    write_file(path, game_of(1));
    PtySession s(session({"--follow", "game.sgf"}, {"NO_COLOR=1"}, dir));
    ASSERT_TRUE(s.wait_for("move 1: Black 5,5 (E5)")) << s.output();
    // Keys are neither echoed nor held in lines while it follows.
    {
        int fd = open(s.slave_name().c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        close(fd);
        EXPECT_FALSE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
    }
    for (int moves = 2; moves <= 4; ++moves) {
        replace_file(path, game_of(moves));
        ASSERT_TRUE(s.wait_for("move " + std::to_string(moves) + ":")) << s.output();
    }
    EXPECT_NE(s.output().find("7 . .(O). . . X . . 7"), std::string::npos) << s.output();
    s.pump(300);  // nothing more may come
    EXPECT_EQ(count_occurrences(s.output(), redraw), 4) << s.output();
    EXPECT_EQ(count_occurrences(s.output(), "move 4:"), 1);

    s.type("\x03");  // Ctrl+C
    ASSERT_TRUE(s.wait_exit()) << s.output();
    EXPECT_TRUE(WIFEXITED(s.exit_status()));
    EXPECT_EQ(WEXITSTATUS(s.exit_status()), 0);
    EXPECT_EQ(settings_of(s.slave_name()), fresh_settings());
    // The shell's screen, the cursor and line wrap come back, last.
    const std::string output = s.output();
    std::size_t last_draw = output.rfind(redraw);
    EXPECT_NE(output.find("\x1b[?1049l", last_draw), std::string::npos);
    EXPECT_NE(output.find("\x1b[?25h", last_draw), std::string::npos);
    EXPECT_NE(output.find("\x1b[?7h", last_draw), std::string::npos);
}

// Ctrl+Z gives the terminal back while stopped and takes it again (one
// redraw) after SIGCONT; a window size change redraws once.
TEST(GoboardFollow, StopAndResizeRedrawOnce) {
    std::string dir = make_temp_dir("goboard-stop");
    write_file(dir + "/game.sgf", game_of(3));
    PtySession s(session({"--follow", "game.sgf"}, {"NO_COLOR=1"}, dir));
    ASSERT_TRUE(s.wait_for("move 3:")) << s.output();
    s.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(s.wait_for("\x1b[?1049l")) << s.output();
    s.pump(100);
    EXPECT_EQ(settings_of(s.slave_name()), fresh_settings());
    EXPECT_EQ(count_occurrences(s.output(), redraw), 1);
    kill(s.pid(), SIGCONT);
    ASSERT_TRUE(s.wait_for(redraw, 10000, 2)) << s.output();
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(ioctl(s.master_fd(), TIOCSWINSZ, &size), 0);
    ASSERT_TRUE(s.wait_for(redraw, 10000, 3)) << s.output();
    s.pump(200);
    EXPECT_EQ(count_occurrences(s.output(), redraw), 3) << s.output();
    s.type("q");
    ASSERT_TRUE(s.wait_exit()) << s.output();
    EXPECT_EQ(WEXITSTATUS(s.exit_status()), 0);
    EXPECT_EQ(settings_of(s.slave_name()), fresh_settings());
}

// A crash (here a SIGSEGV sent from outside) still gives the terminal back
// before the process ends by it (or by the sanitizer's report).
TEST(GoboardFollow, FatalSignalStillRestoresTheTerminal) {
    std::string dir = make_temp_dir("goboard-crash");
    write_file(dir + "/game.sgf", game_of(1));
    PtySession s(session({"--follow", "game.sgf"}, {"NO_COLOR=1"}, dir));
    ASSERT_TRUE(s.wait_for("move 1:")) << s.output();
    kill(s.pid(), SIGSEGV);
    ASSERT_TRUE(s.wait_exit()) << s.output();
    if (address_sanitizer) {
        EXPECT_TRUE(WIFEXITED(s.exit_status()) && WEXITSTATUS(s.exit_status()) != 0);
    } else {
        EXPECT_TRUE(died_by(s.exit_status(), SIGSEGV));
    }
    EXPECT_EQ(settings_of(s.slave_name()), fresh_settings());
    EXPECT_NE(s.output().find("\x1b[?1049l", s.output().rfind(redraw)), std::string::npos);
}

// Started before the game: waits for the record. A record rewritten in place
// (not renamed) is drawn once too; a broken one keeps the last good board
// with the fault below it. The record deleted, or moved aside and replaced
// (as tail -F follows a name), keeps the board and waits for it.
TEST(GoboardFollow, WaitsRewritesAndFollowsTheName) {
    std::string dir = make_temp_dir("goboard-follow2");
    std::string path = dir + "/game.sgf";
    PtySession s(session({"--follow", "game.sgf"}, {"NO_COLOR=1"}, dir));
    ASSERT_TRUE(s.wait_for("waiting for game.sgf")) << s.output();
    replace_file(path, game_of(0));
    ASSERT_TRUE(s.wait_for("no move yet")) << s.output();
    write_file(path, game_of(2));  // in place: truncated, written, closed
    ASSERT_TRUE(s.wait_for("move 2: White 3,3 (C3)")) << s.output();
    replace_file(path, "(;SZ[9];B[ee];W[ee])");
    ASSERT_TRUE(s.wait_for("is illegal: point already occupied")) << s.output();
    s.pump(200);
    EXPECT_EQ(count_occurrences(s.output(), redraw), 4) << s.output();
    // The last picture still holds the good board.
    std::string last = s.output().substr(s.output().rfind(redraw));
    EXPECT_NE(last.find("move 2: White 3,3 (C3)"), std::string::npos) << last;

    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(s.wait_for("game.sgf is gone; waiting for it to come back")) << s.output();
    replace_file(path, game_of(3));
    ASSERT_TRUE(s.wait_for("move 3:")) << s.output();
    ASSERT_EQ(std::rename(path.c_str(), (path + "~").c_str()), 0);  // mv rec rec~; cp new rec
    write_file(path, game_of(4));
    ASSERT_TRUE(s.wait_for("move 4:")) << s.output();
    s.pump(500);
    EXPECT_EQ(count_occurrences(s.output(), "is gone"), 1) << "moved aside and back: no note";
    s.type("q");
    ASSERT_TRUE(s.wait_exit()) << s.output();
    EXPECT_EQ(WEXITSTATUS(s.exit_status()), 0);
    EXPECT_EQ(settings_of(s.slave_name()), fresh_settings());
}

// The last picture drawn, as lines.
std::vector<std::string> last_picture(const std::string& output) {
    std::string frame = output.substr(output.rfind(redraw) + redraw.size());
    frame = frame.substr(0, frame.find("\x1b[J"));
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = frame.find("\r\n", start);
        std::string line = frame.substr(start, end - start);
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\x1b[K") == 0)
            line.erase(line.size() - 3);
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// A 19x19 game in panes of the heights scripts/play gives it: the picture
// never has more lines than the pane (so nothing scrolls away), and its
// first line is the move. After two passes it says the game is over.
TEST(GoboardFollow, FitsThePaneAndKeepsTheMoveLine) {
    std::string dir = make_temp_dir("goboard-fit");
    write_file(dir + "/game.sgf", "(;SZ[19];B[pd];W[dp];B[pp];W[dd];B[];W[])");
    for (int rows : {22, 24, 12, 30}) {
        SCOPED_TRACE(rows);
        PtyOptions options = session({"--follow", "game.sgf"}, {"NO_COLOR=1"}, dir);
        options.rows = static_cast<unsigned short>(rows);
        options.columns = 60;
        PtySession s(options);
        ASSERT_TRUE(s.wait_for("the game is over")) << s.output();
        std::vector<std::string> lines = last_picture(s.output());
        EXPECT_LE(static_cast<int>(lines.size()), rows);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[rows < 25 ? 0 : 1].rfind("move 6: White passed", 0), 0u) << lines[0];
        s.type("q");
        ASSERT_TRUE(s.wait_exit());
    }
}

// --pid: the game's program ending is said below the board, which stays.
// --new: the last game's record is not shown until it is written again.
TEST(GoboardFollow, ShowsTheGameEndedAndWaitsForTheNewGame) {
    std::string dir = make_temp_dir("goboard-pid");
    std::string path = dir + "/game.sgf";
    write_file(path, game_of(5));  // the last game
    pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        pause();
        _exit(0);
    }
    PtySession s(session({"--follow", "--new", "--pid", std::to_string(game), "game.sgf"},
                         {"NO_COLOR=1"}, dir));
    ASSERT_TRUE(s.wait_for("waiting for the new game in game.sgf")) << s.output();
    s.pump(200);
    EXPECT_EQ(s.output().find("move 5:"), std::string::npos) << s.output();
    replace_file(path, game_of(1));
    ASSERT_TRUE(s.wait_for("move 1: Black 5,5")) << s.output();
    kill(game, SIGTERM);
    waitpid(game, nullptr, 0);
    ASSERT_TRUE(s.wait_for("the game has ended (its program is gone); q closes this"))
        << s.output();
    std::string last = s.output().substr(s.output().rfind(redraw));
    EXPECT_NE(last.find("move 1: Black 5,5"), std::string::npos) << last;
    s.type("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(WEXITSTATUS(s.exit_status()), 0);
}

// ---- SVG ------------------------------------------------------------------------------

#ifdef GOBOARD_HAVE_PNG
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const {
        return &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    }
};

bool read_png(const std::string& path, Pixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr) != 0;
}
#endif

// The picture rendered by rsvg-convert: black and white stones where the
// record put them (by the program's x,y), the wooden board elsewhere, a red
// ring on the last move, and a captured stone gone.
TEST(GoboardSvg, RenderedPixelsShowTheStones) {
#ifndef GOBOARD_HAVE_PNG
    GTEST_SKIP() << "built without libpng (libpng-dev) to read the rendered picture";
#else
    std::string rsvg = find_program({"/usr/bin/rsvg-convert", "/usr/local/bin/rsvg-convert"});
    if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    std::string dir = make_temp_dir("goboard-svg");
    // White 1,9 (A9) is captured by Black 1,8 (A8) and 2,9 (B9); the last
    // move is White 7,3 (G3).
    write_file(dir + "/g.sgf", "(;SZ[9];B[ba];W[aa];B[ee];W[cg];B[ab];W[gg])");
    Outcome svg = run(dir, goboard + " --svg g.svg g.sgf");
    ASSERT_EQ(svg.status, 0) << svg.err;
    Outcome png = run(dir, rsvg + " -o g.png g.svg");
    ASSERT_EQ(png.status, 0) << png.err;
    Pixels p;
    ASSERT_TRUE(read_png(dir + "/g.png", p));
    // The layout the picture uses: lines 32 px apart, 40 px from the edge.
    auto cx = [](int x) { return 40 + (x - 1) * 32; };
    auto cy = [](int y) { return 40 + (9 - y) * 32; };
    ASSERT_EQ(p.width, 2 * 40 + 8 * 32);
    auto dark = [&](int x, int y) { return p.at(x, y)[0] < 60 && p.at(x, y)[2] < 60; };
    auto light = [&](int x, int y) { return p.at(x, y)[0] > 220 && p.at(x, y)[2] > 220; };
    auto wood = [&](int x, int y) {
        const unsigned char* c = p.at(x, y);
        return std::abs(c[0] - 0xdc) < 12 && std::abs(c[1] - 0xb3) < 12 &&
               std::abs(c[2] - 0x5c) < 12;
    };
    auto red = [&](int x, int y) { return p.at(x, y)[0] > 160 && p.at(x, y)[1] < 60; };
    // Off the lines, a few pixels from the centre, stones still cover it.
    for (auto [x, y] : {std::pair{5, 5}, {2, 9}, {1, 8}})
        EXPECT_TRUE(dark(cx(x) + 5, cy(y) + 5)) << x << "," << y;
    EXPECT_TRUE(light(cx(3) + 5, cy(3) + 5));
    EXPECT_TRUE(wood(cx(1) + 5, cy(9) + 5)) << "the captured stone is gone";
    EXPECT_TRUE(wood(cx(4) + 5, cy(4) + 5));
    EXPECT_TRUE(red(cx(7) + 8, cy(3))) << "the ring of the last move";
    EXPECT_TRUE(light(cx(7) + 12, cy(3) + 3)) << "the last move's stone is white";
#endif
}

}  // namespace
