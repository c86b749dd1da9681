// SPDX-License-Identifier: MIT
// The five calls played against a GTP engine on a gtp: line.
#include "gtp_protocol.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <utility>

namespace dazido {

namespace {

// Any colour other than black, Stone::empty included, is written "white"; these are the colour
// words GTP's play and genmove take.
std::string colour_word(Stone colour) { return colour == Stone::black ? "black" : "white"; }

// Lowercases a copy byte by byte, passing each byte through unsigned char so bytes above 127 never
// reach tolower as negative values; it lets "RESIGN", "D4" and "B+31" be compared in one case.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "the program on the line exited with status 1: <its last words>" as the
// engine's end.
std::string engine_words(const std::string& reason) {
    // A reason not starting with this prefix is passed through as it is, and an empty reason is
    // reported as the engine closing its output.
    const std::string program = "the program on the line";
    if (reason.compare(0, program.size(), program) != 0)
        return reason.empty() ? "the engine closed its output" : reason;
    // Keeps everything after the prefix: "the program on the line exited with status 127: sh: x:
    // not found" becomes "the engine exited with status 127: sh: x: not found".
    std::string text = "the engine" + reason.substr(program.size());
    // Two statuses are the shell's own, explained after the number.
    for (const auto& status :
         {std::pair<const char*, const char*>{"127", "the shell found no such command"},
          {"126", "the command cannot be run"}}) {
        // The text after the number must be the end or ':', so "status 1270" is not read as 127;
        // "the engine exited with status 126" becomes "the engine exited with status 126 (the
        // command cannot be run)".
        const std::string said = std::string("exited with status ") + status.first;
        const auto at = text.find(said);
        const auto end = at + said.size();
        // end is only used once at is known not to be npos, because && tests that first.
        if (at != std::string::npos && (end == text.size() || text[end] == ':'))
            text.insert(end, std::string(" (") + status.second + ")");
    }
    return text;
}

// A count as GTP's final_score gives it and a record's RE[] takes it:
// "B+31", "W+2.5" (any case), or "0" for a draw; "" for anything else.
std::string score_text(const std::string& answer) {
    // Works on a lowercased copy so "b+31" and "B+31" both pass; the side letter is uppercased
    // again on return.
    const std::string text = lower(answer);
    if (text == "0") return text;
    // Needs a side letter, '+' and at least one more character: "B+", "X+3" and "B31" all give "".
    if (text.size() < 3 || (text[0] != 'b' && text[0] != 'w') || text[1] != '+') return "";
    bool digits = false, point = false;
    // Digits with at most one '.', and only after a digit: "W+2.5" passes, while "W+.5", "W+2.5.1"
    // and "W+2x" give "".
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits = true;
        else if (text[i] == '.' && digits && !point)
            point = true;
        else
            return "";
    }
    // A trailing point is refused ("B+31." gives ""); otherwise "w+2.5" comes back as "W+2.5".
    if (!digits || text.back() == '.') return "";
    return std::string(1, text[0] == 'b' ? 'B' : 'W') + text.substr(1);
}

}  // namespace

// Transport and clock are held by reference and must outlive the protocol; settings are copied,
// and trace may be null.
GtpProtocol::GtpProtocol(Transport& transport, Clock& clock, const GtpSettings& settings,
                         Trace* trace)
    : transport_(transport), clock_(clock), settings_(settings), trace_(trace) {}

void GtpProtocol::trace(const std::string& text) {
    if (trace_) trace_->line(text);
}

// Clears the pending genmove along with closing the line, so finish() does not treat a dead engine
// as still thinking.
void GtpProtocol::broken(const std::string& reason) {
    close_line(reason);
    genmove_pending_ = false;
}

// A gone line sends nothing. Otherwise the command gets the next id (1, 2, ...), which handle()
// matches against the engine's answer; the id is used up even when the write fails.
bool GtpProtocol::send(const std::string& command) {
    if (line_gone()) return false;
    const long id = next_id_++;
    const std::string line = std::to_string(id) + " " + command;
    trace("gtp -> " + line);
    const std::string bytes = line + "\n";
    if (!transport_.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        broken(engine_words(transport_.error()));
        return false;
    }
    // Only written commands are recorded, so sent_ holds just the commands the engine can answer,
    // oldest first.
    sent_.push_back({id, command});
    return true;
}

// One read of up to 4096 bytes, waiting at most wait_ms (a negative wait becomes 0); every byte
// goes through the reader and each complete response to handle().
bool GtpProtocol::read_line(int wait_ms) {
    if (line_gone()) return false;
    std::uint8_t buffer[4096];
    long got = transport_.read(buffer, sizeof buffer, std::max(0, wait_ms));
    // A negative count ends the line; when the reader holds part of a response, the reason says
    // the engine stopped mid-answer.
    if (got < 0) {
        broken(reader_.in_response() ? "the engine stopped in the middle of a response: " +
                                           engine_words(transport_.error())
                                     : engine_words(transport_.error()));
        return false;
    }
    // Stops as soon as a response or a malformed line has broken the line, so the bytes after it
    // are not parsed.
    for (long i = 0; i < got && !line_gone(); ++i) {
        switch (reader_.push(buffer[i])) {
            case GtpReader::Outcome::need_more:
                break;
            case GtpReader::Outcome::skipped:
                // Only '#' comment lines reach the trace; blank lines between responses are
                // dropped without a word.
                if (!reader_.skipped_line().empty() && reader_.skipped_line()[0] == '#')
                    trace("gtp <- " + reader_.skipped_line());
                break;
            case GtpReader::Outcome::response:
                handle(reader_.response());
                break;
            case GtpReader::Outcome::malformed:
                trace("gtp <- (not GTP) " + reader_.error());
                broken("the engine does not speak GTP: " + reader_.error());
                break;
        }
    }
    return !line_gone();
}

void GtpProtocol::handle(const GtpResponse& response) {
    // The oldest unanswered command is the one this response answers, since answers come in order;
    // list_commands answers are joined into one trace line.
    if (!sent_.empty() && sent_.front().command == "list_commands") {
        // A hundred lines or more: one line in the trace.
        std::string words;
        for (const auto& line : response.raw) words += (words.empty() ? "" : " ") + line;
        trace("gtp <- " + words);
    } else {
        for (const auto& line : response.raw) trace("gtp <- " + line);
    }
    // An answer with nothing outstanding breaks the line; raw always holds the response's first
    // line, so front() has an element.
    if (sent_.empty()) {
        broken("the engine answered a command we did not send: \"" + response.raw.front() + "\"");
        return;
    }
    const Sent sent = sent_.front();
    // A response without an id is taken as the answer to the oldest command; one with another id
    // breaks the line, e.g. "=3" while command 2 is due.
    if (response.has_id && response.id != sent.id) {
        broken("the engine answered command " + std::to_string(response.id) + " where " +
               std::to_string(sent.id) + " (" + sent.command + ") was due");
        return;
    }
    sent_.pop_front();
    // Genmove answers are consumed here, because opponent_to_move() never waits for them; every
    // other answer is queued under its id for await().
    if (sent.command.compare(0, 8, "genmove ") == 0)
        take_genmove(response);
    else
        answers_.emplace_back(sent.id, response);
}

// The pending flag is cleared first, so a refusal, a resignation and a move all end the engine's
// turn.
void GtpProtocol::take_genmove(const GtpResponse& response) {
    genmove_pending_ = false;
    if (!response.success) {
        events().peer_cannot_go_on("the engine could not move",
                                   "receivexy: the engine could not move (" + gtp_reason(response) +
                                       "); the game cannot go on");
        return;
    }
    // "RESIGN" and "resign" both resign, and the vertex is parsed in lowercase.
    const std::string answer = lower(response.text);
    if (answer == "resign") {
        events().peer_resigned();
        return;
    }
    int x = 0, y = 0;
    // A vertex off the board is not reported as a move: the line is broken instead, e.g. "A20" on
    // a 19x19 board; "pass" parses to 0,0 and is reported like any point.
    if (!parse_gtp_vertex(answer, settings_.board_size, x, y)) {
        broken("the engine's move \"" + response.text + "\" is not a point of the " +
               std::to_string(settings_.board_size) + "x" + std::to_string(settings_.board_size) +
               " board");
        return;
    }
    events().peer_moved(x, y);
}

// Answers already queued are searched first, so one read during an earlier wait is still found;
// answers to other ids stay queued for their own callers.
GtpProtocol::Wait GtpProtocol::await(long id, std::int64_t timeout_ms, GtpResponse& response) {
    const std::int64_t deadline = clock_.now_ms() + timeout_ms;
    for (;;) {
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (it->first == id) {
                response = it->second;
                answers_.erase(it);
                return Wait::answered;
            }
        }
        // Tested after the queue, so an answer that arrived just before the line broke is still
        // returned.
        if (line_gone()) return Wait::gone;
        std::int64_t now = clock_.now_ms();
        if (now >= deadline) return Wait::timeout;
        // Reads in slices of at most 100 ms until the deadline: with 250 ms left the waits are
        // about 100, 100 and 50 ms.
        pump(static_cast<int>(std::min<std::int64_t>(deadline - now, 100)));
    }
}

// next_id_ - 1 is the id send() just gave the command. After a timeout the command stays in sent_,
// so a late answer is still matched in order and queued.
bool GtpProtocol::command(const std::string& command, GtpResponse& response) {
    if (!send(command)) return fail(error());
    switch (await(next_id_ - 1, settings_.answer_ms, response)) {
        case Wait::answered:
            if (response.success) return true;
            return fail("the engine refused \"" + command + "\": " + gtp_reason(response));
        case Wait::timeout:
            return fail("no answer to \"" + command + "\" from the engine within " +
                        duration_text(settings_.answer_ms));
        case Wait::gone:
            break;
    }
    // The line is gone; the failure carries error() on.
    return fail(error());
}

bool GtpProtocol::start() {
    GtpResponse response;
    if (!send("protocol_version")) return fail(error());
    // A quick engine answers at once; a slow one is announced after a while.
    Wait first = await(next_id_ - 1, settings_.notice_after_ms, response);
    // When first_answer_ms is not above notice_after_ms, the first short wait is the whole wait
    // and no notice is given.
    if (first == Wait::timeout && settings_.first_answer_ms > settings_.notice_after_ms) {
        events().notice("waiting for the GTP engine (" + settings_.engine + ") to answer (up to " +
                        duration_text(settings_.first_answer_ms) + ")");
        first =
            await(next_id_ - 1, settings_.first_answer_ms - settings_.notice_after_ms, response);
    }
    switch (first) {
        case Wait::answered:
            break;
        case Wait::timeout:
            return fail("no answer from the engine within " +
                        duration_text(settings_.first_answer_ms) + " (DAZIDO_TIMEOUT)");
        case Wait::gone:
            return fail(error());
    }
    // The text is compared exactly, after the reader has trimmed it: "2" passes, "2.0" does not.
    if (!response.success || response.text != "2") {
        return fail(response.success
                        ? "the engine speaks GTP version \"" + response.text +
                              "\"; version 2 is needed"
                        : "the engine does not answer protocol_version: " + gtp_reason(response));
    }
    // Name and version are for the trace only: an engine without them still plays.
    std::string about;
    // A refused name or version is skipped; only a lost line ends start() here.
    for (const char* question : {"name", "version"}) {
        if (command(question, response))
            about += (about.empty() ? "" : " ") + response.text;
        else if (line_gone())
            return false;
    }
    trace("engine: " + (about.empty() ? std::string("(no name given)") : about));

    if (!command("list_commands", response)) return false;
    std::set<std::string> known;
    std::istringstream words(response.text);
    // Splitting on whitespace gives each command name of the answer, whether the engine puts them
    // one per line or not.
    for (std::string word; words >> word;) known.insert(word);
    std::string missing;
    for (const char* needed : {"boardsize", "clear_board", "komi", "play", "genmove"})
        if (!known.count(needed)) missing += std::string(missing.empty() ? "" : ", ") + needed;
    if (!missing.empty()) return fail("the engine does not know the GTP commands " + missing);
    // Decides whether final_score() asks the engine at all.
    counts_ = known.count("final_score") > 0;
    return true;
}

// Stops at the first command that fails, leaving colour_ as it was.
bool GtpProtocol::begin(Stone colour) {
    GtpResponse response;
    if (!command("boardsize " + std::to_string(settings_.board_size), response) ||
        !command("clear_board", response) || !command("komi " + settings_.komi, response))
        return false;
    colour_ = colour;
    return true;
}

// Sends genmove for the engine's colour and returns without waiting; the answer comes in through
// pump() and handle() gives it to take_genmove().
bool GtpProtocol::opponent_to_move() {
    if (!send("genmove " + colour_word(opponent(colour_)))) return fail(error());
    genmove_pending_ = true;
    return true;
}

// The move is reported as accepted only once the engine has answered play with success.
bool GtpProtocol::send_move(int x, int y) {
    // Off-board points were refused by the game, so the vertex is never empty.
    const std::string vertex = gtp_vertex(x, y, settings_.board_size);
    GtpResponse response;
    if (!command("play " + colour_word(colour_) + " " + vertex, response)) return false;
    events().our_move_accepted(x, y);
    return true;
}

// Returns "" with why empty when the engine did not list final_score, and "" with why set when the
// command failed or its answer is not a result.
std::string GtpProtocol::final_score(std::string& why) {
    why.clear();
    if (!counts_) return "";
    GtpResponse response;
    if (!command("final_score", response)) {
        why = "the engine gave no count: " + error();
        return "";
    }
    const std::string score = score_text(response.text);
    if (score.empty()) why = "the engine's count \"" + response.text + "\" is not a result";
    return score;
}

void GtpProtocol::finish() {
    // Nothing is sent on a gone line.
    if (line_gone()) return;
    // An engine still thinking reads quit only when it has moved: waiting
    // would keep the operator waiting as long. It is ended instead.
    const bool thinking = genmove_pending_;
    // quit is still written to a thinking engine, so it can act on it once it has moved; only the
    // wait is skipped.
    if (!send("quit") || thinking) return;
    GtpResponse response;
    // Only an answered quit is followed by the wait for the engine's output to end.
    if (await(next_id_ - 1, settings_.quit_ms, response) != Wait::answered) return;
    // It is on its way out: the end of its output says it has gone, so that
    // closing the line need not end it. A shell around it (a pipeline) may
    // hold that output open, so this wait is short.
    const std::int64_t deadline = clock_.now_ms() + settings_.exit_ms;
    // line_gone() turns true when a read finds the output ended, which ends this wait before its
    // deadline.
    while (!line_gone()) {
        std::int64_t now = clock_.now_ms();
        if (now >= deadline) break;
        pump(static_cast<int>(std::min<std::int64_t>(deadline - now, 100)));
    }
}

// The Game owns the protocol; engine is a reference into it, valid while game lives, and used to
// run start() and read its error.
std::unique_ptr<Game> gtp_game(Transport& transport, Clock& clock, const GtpSettings& settings,
                               Trace* trace, GameRecord* record,
                               std::function<void(const std::string&)> tell, std::string& error) {
    auto protocol = std::make_unique<GtpProtocol>(transport, clock, settings, trace);
    GtpProtocol& engine = *protocol;
    auto game = std::make_unique<Game>(std::move(protocol), clock, settings.board_size,
                                       settings.poll_ms, record);
    // Installed before start(), which can give the notice about a slow first answer.
    game->on_notice(std::move(tell));
    if (engine.start()) return game;
    error = engine.error();
    return nullptr;
}

}  // namespace dazido
