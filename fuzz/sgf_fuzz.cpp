// SPDX-License-Identifier: MIT
// The SGF reader and the rules (the rules library), goboard's replay and
// both pictures, and the conversion from the encoding a record declares, on
// arbitrary text. Beyond crashes and undefined behaviour it checks that a
// fault names a place inside the text in one line; that a record that reads
// is drawn whole (every row of the board, nothing cut); that every stone
// placed by a move is on the board or taken, and taken stones never
// outnumber the moves; that reading is deterministic; and that reading
// event by event (read_position) gives the position that replaying the
// whole record gives.
//
// Input layout: the whole input is the text of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"
#include "fault.h"
#include "load.h"
#include "position.h"
#include "sgf_reader.h"
#include "svg_board.h"
#include "text_board.h"

namespace {

constexpr fuzz::Fault fault{"sgf"};

int lines_of(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace goboard;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Record record;
    Problem problem;
    Position position;
    bool read = read_sgf(text, record, problem);
    bool ok = read && replay(record, position, problem);
    if (!ok) {
        if (problem.place.byte > size)
            fault("a fault placed beyond the text", static_cast<long>(problem.place.byte));
        std::string line = problem_line("f", problem);
        if (problem.what.empty() || line.find('\n') != std::string::npos)
            fault("a fault not told in one line", static_cast<long>(line.size()));
    }
    Record again;
    Problem again_problem;
    if (read_sgf(text, again, again_problem) != read || again.events.size() != record.events.size())
        fault("a second reading differs", static_cast<long>(again.events.size()));
    Position streamed;
    Problem streamed_problem;
    if (read_position(text, streamed, streamed_problem) != ok)
        fault("reading event by event decides otherwise", ok);
    if (!ok && streamed_problem.place.byte > size)
        fault("a fault placed beyond the text", static_cast<long>(streamed_problem.place.byte));
    if (ok && (streamed.moves != position.moves || !(streamed.last == position.last) ||
               streamed.to_play != position.to_play ||
               streamed.board.taken_by(Colour::black) != position.board.taken_by(Colour::black) ||
               streamed.warnings.size() != position.warnings.size()))
        fault("reading event by event gives another position", streamed.moves);
    std::string converted(text);
    std::string charset_error;
    if (!record_to_utf8(converted, charset_error) &&
        (charset_error.empty() || charset_error.find('\n') != std::string::npos))
        fault("an encoding refused without one line", static_cast<long>(charset_error.size()));
    if (!ok) return 0;

    const int n = record.size;
    if (n < 2 || n > 25) fault("a board size out of range", n);
    int moves = 0, placed = 0;
    bool setup = false;
    for (const Event& e : record.events) {
        if (e.kind == Event::Kind::setup) setup = true;
        if (e.kind == Event::Kind::to_play) continue;
        if (e.kind == Event::Kind::move) {
            ++moves;
            if (e.point.pass()) continue;
            ++placed;
        }
        if (e.point.x < 1 || e.point.x > n || e.point.y < 1 || e.point.y > n)
            fault("a point off the board", e.point.x * 100 + e.point.y);
    }
    if (position.moves != moves) fault("the move count differs", position.moves);
    int stones = 0;
    for (int x = 1; x <= n; ++x)
        for (int y = 1; y <= n; ++y) stones += position.board.at({x, y}) != Colour::none;
    int taken = position.board.taken_by(Colour::black) + position.board.taken_by(Colour::white);
    if (!setup && stones + taken != placed) fault("stones lost or made", stones + taken - placed);

    // Title, last move, numbers (two lines from 10 lines on), the rows,
    // letters, taken and turn; in a short pane the move line and the rows
    // that fit.
    const int full = n + (n >= 10 ? 6 : 5);
    std::string plain = draw_text(position, "f", TextStyle{});
    if (lines_of(plain) != full) fault("a board drawn in part", lines_of(plain));
    std::string fancy = draw_text(position, "f", TextStyle{ColourDepth::direct, true, 0});
    if (lines_of(fancy) != full) fault("a coloured board drawn in part", lines_of(fancy));
    std::string fitted = draw_text(position, "f", TextStyle{ColourDepth::basic, true, 12});
    if (lines_of(fitted) != 12 && !(n < 12 - 3 && lines_of(fitted) <= 12))
        fault("a picture not fitted to 12 lines", lines_of(fitted));
    std::string svg = draw_svg(position, std::string(text.substr(0, 40)));
    if (svg.size() < 7 || svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
        fault("an SVG picture cut short", static_cast<long>(svg.size()));
    return 0;
}
