// SPDX-License-Identifier: MIT
#include "svg_board.h"

#include <algorithm>
#include <vector>

#include "safe_text.h"
#include "text_board.h"

namespace goboard {

namespace {

// Indexed from 0 by column, for the letter under each column.
constexpr const char* letters = rules::column_letters;

// Text as XML character data: valid UTF-8 (a file name need not be), markup
// characters escaped.
std::string escaped(const std::string& raw) {
    // The text is made valid first, so every byte that is not valid UTF-8 becomes U+FFFD before
    // escaping. The bytes of U+FFFD are all 0x80 or above, so the control test below leaves them
    // alone.
    std::string text = valid_utf8(raw);
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control bytes are not allowed in XML; a file name may hold them.
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

std::string num(int n) { return std::to_string(n); }

// The anchor is not escaped; every caller passes a fixed literal.
std::string text_at(int x, int y, const std::string& anchor, const std::string& text) {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\">" +
           escaped(text) + "</text>\n";
}

}  // namespace

// Wide enough for 13-pixel sans-serif digits and capitals (8.3 pixels each).
SvgGeometry::SvgGeometry(int lines, std::size_t longest_caption_line) : size(lines) {
    // Half of 17 pixels, about 8.5, is allowed for each caption byte, plus 20 pixels on each side.
    // On 2 lines the board is 112 wide, so a caption of 30 bytes needs 40+255 = 295. That gives
    // left = (295-112+1)/2 = 92 and a picture 296 wide: the +1 rounds up so the picture is never
    // narrower than the caption.
    int caption_width = 2 * (margin - 20) + static_cast<int>(longest_caption_line) * 17 / 2;
    if (caption_width > board_width()) left = (caption_width - board_width() + 1) / 2;
}

std::string draw_svg(const Position& position, const std::string& title) {
    const Board& board = position.board;
    const int size = board.size();
    // Four lines, matching SvgGeometry::caption_lines, which fixes the picture's height.
    std::vector<std::string> caption;
    caption.push_back(num(size) + "x" + num(size) +
                      (position.komi.empty() ? "" : ", komi " + position.komi) +
                      (position.handicap > 0 ? ", handicap " + num(position.handicap) : ""));
    if (position.last_colour == Colour::none) {
        caption.push_back("no move yet");
    } else {
        // For example "move 12: Black 4,16 (D16)", or "move 13: White passed".
        caption.push_back("move " + num(position.moves) + ": " + colour_name(position.last_colour) +
                          (position.last.pass()
                               ? std::string(" passed")
                               : " " + num(position.last.x) + "," + num(position.last.y) + " (" +
                                     point_name(position.last) + ")"));
    }
    caption.push_back("taken: Black " + num(board.taken_by(Colour::black)) + ", White " +
                      num(board.taken_by(Colour::white)));
    caption.push_back(game_state(position));
    std::size_t longest = 0;
    // Lengths are counted in bytes, and the geometry uses them to widen the picture.
    for (const std::string& line : caption) longest = std::max(longest, line.size());
    // The geometry is built only after the captions are known, because their width can shift the
    // board right.
    const SvgGeometry g(size, longest);
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(g.width()) + "\" height=\"" +
           num(g.height()) + "\" viewBox=\"0 0 " + num(g.width()) + " " + num(g.height()) + "\">\n";
    out += "<title>" + escaped(title) + "</title>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(g.width()) + "\" height=\"" + num(g.height()) +
           "\" fill=\"" + svg_board_colour + "\"/>\n";

    // The drawing order matters: SVG paints later elements over earlier ones, so stones cover the
    // lines and star points, and the last-move ring lies on top of its stone.
    out += "<g stroke=\"#000000\" stroke-width=\"1\" stroke-linecap=\"square\">\n";
    for (int i = 1; i <= size; ++i) {
        // Each i draws one vertical line at column i, from the top row (cy(size)) down to the
        // bottom row (cy(1)), and one horizontal line at row i.
        out += "<line x1=\"" + num(g.cx(i)) + "\" y1=\"" + num(g.cy(size)) + "\" x2=\"" +
               num(g.cx(i)) + "\" y2=\"" + num(g.cy(1)) + "\"/>\n";
        out += "<line x1=\"" + num(g.cx(1)) + "\" y1=\"" + num(g.cy(i)) + "\" x2=\"" +
               num(g.cx(size)) + "\" y2=\"" + num(g.cy(i)) + "\"/>\n";
    }
    out += "</g>\n<g fill=\"#000000\">\n";
    for (int x = 1; x <= size; ++x) {
        for (int y = 1; y <= size; ++y) {
            if (star_point(size, {x, y}))
                out +=
                    "<circle cx=\"" + num(g.cx(x)) + "\" cy=\"" + num(g.cy(y)) + "\" r=\"3\"/>\n";
        }
    }
    out += "</g>\n";

    out += "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#000000\">\n";
    for (int i = 1; i <= size; ++i) {
        // Column numbers go above the board and column letters below it. Row numbers go on both
        // sides: anchored at their end on the left and at their start on the right, so both sit 20
        // pixels from the outer lines. The +5 lowers the 13-pixel baseline so the digits look
        // centred on the line.
        out += text_at(g.cx(i), g.margin - 22, "middle", num(i));
        out += text_at(g.cx(i), g.board_height() - g.margin + 30, "middle",
                       std::string(1, letters[i - 1]));
        out += text_at(g.cx(1) - 20, g.cy(i) + 5, "end", num(i));
        out += text_at(g.cx(size) + 20, g.cy(i) + 5, "start", num(i));
    }
    for (std::size_t i = 0; i < caption.size(); ++i)
        out +=
            text_at(g.margin - 20, g.board_height() + g.caption_line * static_cast<int>(i + 1) - 4,
                    "start", caption[i]);
    out += "</g>\n";

    for (int x = 1; x <= size; ++x) {
        for (int y = 1; y <= size; ++y) {
            Colour c = board.at({x, y});
            if (c == Colour::none) continue;
            // With spacing 32 the radius is 15, which leaves a 2-pixel gap between stones on
            // neighbouring points.
            out += "<circle cx=\"" + num(g.cx(x)) + "\" cy=\"" + num(g.cy(y)) + "\" r=\"" +
                   num(g.stone_radius()) + "\" fill=\"" +
                   (c == Colour::black ? svg_black_colour : svg_white_colour) +
                   "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        }
    }
    // There is no ring before the first move or after a pass. Its radius of spacing/4 (8 pixels)
    // keeps it inside the stone.
    if (position.last_colour != Colour::none && !position.last.pass()) {
        out += "<circle cx=\"" + num(g.cx(position.last.x)) + "\" cy=\"" +
               num(g.cy(position.last.y)) + "\" r=\"" + num(g.spacing / 4) +
               "\" fill=\"none\" stroke=\"" + svg_mark_colour + "\" stroke-width=\"3\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace goboard
