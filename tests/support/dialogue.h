// SPDX-License-Identifier: MIT
// The program's dialogue as the tests see it: every text it prints, once, and
// expected transcripts built from them. The one place tests take the dialogue
// from (POSIX and Windows alike; this header needs only the standard
// library): a changed prompt is changed in src/driver/game.cpp and here.
// Shell scripts read the texts below through dialogue.sh, and the Windows
// harness's case files name them (\{port_prompt}): keep each on one line,
// plain, without escapes.
#ifndef GOCOMTEST_TESTS_DIALOGUE_H
#define GOCOMTEST_TESTS_DIALOGUE_H

#include <string>
#include <utility>

namespace dialogue {

inline const std::string banner = "QMB go-communication test";
inline const std::string no_library = "not able to use DLL.";
inline const std::string port_prompt = "port_num:? ";
inline const std::string initcom_error = "initcom error";
inline const std::string colour_prompt = "color:? ";
inline const std::string my_colour = "my_color ";
inline const std::string newgame_timeout = "newgame timeout";
inline const std::string game_starts = "Newgame starts";
inline const std::string step = "step:";
inline const std::string x_prompt = " x= ";
inline const std::string y_prompt = " y= ";
inline const std::string received = " x,y = ";
inline const std::string sendxy_timeout = "sendxy timeout";
inline const std::string end_of_game = "end of game";

// An expected transcript, built line by line. `eol` is how a line ends on
// the screen ("\r\n" on a terminal, "\n" in a file or the in-memory
// console); with `echoed`, what the operator types at a prompt shows after
// it, with the end of the line (a terminal's echo), else nothing does (input
// from a file or a pipe).
class Transcript {
  public:
    explicit Transcript(std::string eol = "\n", bool echoed = false)
        : eol_(std::move(eol)), echoed_(echoed) {}

    // A line the program prints.
    Transcript& line(const std::string& text) {
        text_ += text + eol_;
        return *this;
    }
    // A prompt and the operator's answer to it.
    Transcript& ask(const std::string& prompt, const std::string& typed) {
        text_ += prompt;
        if (echoed_) text_ += typed + eol_;
        return *this;
    }
    // Bytes as they are, for what no other call describes.
    Transcript& raw(const std::string& bytes) {
        text_ += bytes;
        return *this;
    }

    // The banner, the port and its answer, the colour and its answer.
    Transcript& open(const std::string& port, const std::string& colour) {
        return line(banner).ask(port_prompt, port).ask(colour_prompt, colour);
    }
    // open() and the game's start, as the program says it: "my_color 2",
    // "Newgame starts". `shown` is the colour as printed (the typed text
    // read as a number), when it differs.
    Transcript& start(const std::string& port, const std::string& colour,
                      const std::string& shown = "") {
        return open(port, colour)
            .line(my_colour + (shown.empty() ? colour : shown))
            .line(game_starts);
    }
    Transcript& step_line(int n) { return line(step + std::to_string(n)); }
    // The operator's move typed at the two prompts.
    Transcript& move(const std::string& x, const std::string& y) {
        return ask(x_prompt, x).ask(y_prompt, y);
    }
    // The opponent's move as the program prints it.
    Transcript& received_move(int x, int y) {
        return line(received + std::to_string(x) + " " + std::to_string(y));
    }
    Transcript& end() { return line(end_of_game); }

    const std::string& text() const { return text_; }
    operator const std::string&() const { return text_; }

  private:
    std::string eol_;
    bool echoed_;
    std::string text_;
};

// A terminal's transcript (typed answers echoed, lines ending "\r\n").
inline Transcript on_terminal() { return Transcript("\r\n", true); }

// The worked example, as `t` shows it: port 1, colour 2; the opponent's 4,4
// is received, the operator's 16,16 typed; Escape in the wait of step 3.
inline std::string worked_example(Transcript t) {
    return t.start("1", "2")
        .step_line(1)
        .received_move(4, 4)
        .step_line(2)
        .move("16", "16")
        .step_line(3)
        .end()
        .text();
}

}  // namespace dialogue

#endif
