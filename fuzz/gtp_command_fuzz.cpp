// SPDX-License-Identifier: MIT
// dazido-gtp's command reader on arbitrary input, and its handlers on what
// the reader makes of it. Beyond crashes and undefined behaviour it checks
// that the reader gives the same commands whatever pieces the bytes come
// in, and the same as a second statement of GTP's cleaning rules written
// only for this (model_commands below); that no command holds a control
// byte, a '#' or an empty word, and an id only digits; and that every
// command gets one framed response ("=" or "?", its id, one empty line at
// the end), with no move that is off the board ever sent to the line.
//
// Input layout: byte 0 seeds the sizes of the pieces (1..16 bytes each);
// the rest is standard input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_reader.h"
#include "engine.h"
#include "fault.h"

namespace {

using namespace dazido_gtp;

constexpr fuzz::Fault fault{"gtp_command"};

// The cleaning rules once more, line by line from the whole text.
std::vector<Command> model_commands(const std::string& text) {
    std::vector<Command> commands;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '#') break;
            if (c == '\t') line += ' ';
            if (c >= 0x20 && c != 0x7f) line += static_cast<char>(c);
        }
        start = end + 1;
        Command command;
        if (line.size() > CommandReader::longest_line) {
            command.fault = "too long";
            commands.push_back(command);
        } else if (parse_line(line, command)) {
            commands.push_back(command);
        }
    }
    return commands;
}

bool same(const Command& a, const Command& b) {
    return a.id == b.id && a.name == b.name && a.arguments == b.arguments &&
           a.fault.empty() == b.fault.empty();
}

void check_word(const std::string& word, bool digits_only) {
    if (word.empty()) fault("an empty word", 0);
    for (char ch : word) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '#') fault("a command holds a blank, control or #", c);
        if (digits_only && (c < '0' || c > '9')) fault("an id that is not digits", c);
    }
}

// A line that always has a move ready, and checks what it is sent.
class FuzzLine : public Line {
  public:
    int size = 19;
    bool open(int board_size, const std::string&) override {
        size = board_size;
        return true;
    }
    bool start(Colour) override { return true; }
    bool send(Point move) override {
        if (!move.pass() && (move.x < 1 || move.y < 1 || move.x > size || move.y > size))
            fault("a move off the board was sent", move.x * 100 + move.y);
        return true;
    }
    bool receive(Point& move) override {
        next_ = (next_ * 7 + 3) % (size * size + 1);
        move = next_ == 0 ? Point{} : Point{(next_ - 1) % size + 1, (next_ - 1) / size + 1};
        return true;
    }
    LineState state() override { return LineState::playing; }
    std::string reason() override { return ""; }
    void close() override {}

  private:
    int next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    unsigned seed = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    CommandReader whole, pieces;
    whole.feed(text.data(), text.size());
    whole.finish();
    for (std::size_t i = 0; i < text.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(1 + (seed >> 16) % 16, text.size() - i);
        pieces.feed(text.data() + i, piece);
        i += piece;
    }
    pieces.finish();
    const std::vector<Command> model = model_commands(text);

    FuzzLine line;
    Engine engine(line, EngineSettings{});
    const Engine::KeepWaiting keep_waiting = [] { return false; };
    std::size_t n = 0;
    for (; whole.has_command(); ++n) {
        const Command command = whole.take();
        if (!pieces.has_command()) fault("fewer commands when fed in pieces", n);
        if (!same(command, pieces.take())) fault("another command when fed in pieces", n);
        if (n >= model.size() || !same(command, model[n])) fault("a command the rules differ on", n);
        if (command.fault.empty()) check_word(command.name, false);
        if (!command.id.empty()) check_word(command.id, true);
        for (const std::string& a : command.arguments) check_word(a, false);

        if (engine.quit_asked()) continue;
        const Reply reply = engine.handle(command, keep_waiting);
        const std::string framed = frame_response(command.id, reply.success, reply.text);
        if (framed.compare(0, 1 + command.id.size(), (reply.success ? "=" : "?") + command.id) != 0)
            fault("a response without its id", n);
        if (framed.find("\n\n") != framed.size() - 2) fault("an empty line inside a response", n);
    }
    if (pieces.has_command() || n != model.size()) fault("more commands by another reading", n);
    return 0;
}
