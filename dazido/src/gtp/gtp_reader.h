// SPDX-License-Identifier: MIT
// The Go Text Protocol (version 2) as a controller speaks it, without any
// line or clock: vertices, commands, and the reader that cuts an engine's
// output into responses. Pure, so both are tested from tables of bytes at
// every split point.
//
// A response, as an engine writes it:
//     "=" or "?", the command's id if it had one, a space, the text;
//     more lines of text (a multi-line response);
//     one empty line, which ends it.
// "=" is success, "?" failure (the text then says why). Between responses an
// engine may write empty lines and "#" comment lines; they are skipped. A
// carriage return before a newline is dropped, a tab is a space. Anything
// else outside a response is not GTP.
#ifndef DAZIDO_GTP_READER_H
#define DAZIDO_GTP_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coordinates.h"

namespace dazido {

// The largest board GTP vertices can name (letters A..Z without I).
constexpr int gtp_max_board_size = rules::max_lettered_size;

// "D4" for 4,4; "J10" for 9,10 (the letters skip I); "pass" for 0,0.
// Empty for a point off a size x size board.
std::string gtp_vertex(int x, int y, int size);

// Reads a vertex (any case, "pass" too) into x,y (0,0 for a pass); false
// when it is not a vertex of a size x size board.
bool parse_gtp_vertex(const std::string& text, int size, int& x, int& y);

struct GtpResponse {
    bool success = false;  // "=" rather than "?"
    bool has_id = false;
    long id = 0;
    std::string text;              // the lines after "=id ", joined with '\n'
    std::vector<std::string> raw;  // the lines as they came (for the trace)
};

class GtpReader {
  public:
    enum class Outcome {
        need_more,  // nothing complete yet
        response,   // response() holds one
        skipped,    // a blank or comment line between responses (see skipped_line())
        malformed,  // not GTP: error() says what came; the reader then starts afresh
    };

    // A line or a response longer than this is not GTP.
    static constexpr std::size_t max_line = 64 * 1024;
    static constexpr std::size_t max_response = 1024 * 1024;

    Outcome push(std::uint8_t byte);

    const GtpResponse& response() const { return response_; }
    const std::string& skipped_line() const { return line_; }
    const std::string& error() const { return error_; }
    // Whether part of a response has been read (an engine that stops in the
    // middle of one has not answered).
    bool in_response() const { return in_response_ || (!line_.empty() && !line_complete_); }

  private:
    Outcome end_of_line();
    Outcome malformed(const std::string& what);

    std::string line_;
    bool in_response_ = false;
    bool line_complete_ = false;  // line_ holds a finished (skipped) line
    std::size_t response_size_ = 0;
    GtpResponse response_;
    std::string error_;
};

// The words of a failure response, for a "dazido:" line: "illegal move", or
// "no reason given" for an empty text.
std::string gtp_reason(const GtpResponse& response);

}  // namespace dazido

#endif
