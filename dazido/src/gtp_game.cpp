// The five calls played against a GTP engine on a gtp: line.
#include "gtp_game.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

#include "lines.h"

namespace dazido {

namespace {

// Anything but black, Stone::empty too, is written "white", the word GTP commands take.
std::string colour_word(Stone colour) { return colour == Stone::black ? "black" : "white"; }

// Each byte is passed as unsigned char so tolower never sees a negative value; used for case-blind
// answers.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "the program on the line exited with status 1: <its last words>" as the
// engine's end.
std::string engine_words(const std::string& reason) {
    // Other reasons are kept as they are; an empty one is reported as the engine closing its
    // output.
    const std::string program = "the program on the line";
    if (reason.compare(0, program.size(), program) != 0)
        return reason.empty() ? "the engine closed its output" : reason;
    // "the program on the line exited with status 1: oops" becomes "the engine exited with status
    // 1: oops".
    std::string text = "the engine" + reason.substr(program.size());
    // Two statuses are the shell's own, explained after the number.
    for (const auto& status :
         {std::pair<const char*, const char*>{"127", "the shell found no such command"},
          {"126", "the command cannot be run"}}) {
        const std::string said = std::string("exited with status ") + status.first;
        const auto at = text.find(said);
        const auto end = at + said.size();
        // The number must end the text or be followed by ':', so "status 1270" is not explained as
        // 127; end is read only once at is found.
        if (at != std::string::npos && (end == text.size() || text[end] == ':'))
            text.insert(end, std::string(" (") + status.second + ")");
    }
    return text;
}

}  // namespace

// Transport and clock are borrowed and must outlive the game; trace and record may be null and are
// passed as given.
GtpGame::GtpGame(Transport& transport, Clock& clock, const GtpSettings& settings, Trace* trace,
                 GameRecord* record)
    : transport_(transport),
      clock_(clock),
      settings_(settings),
      trace_(trace),
      record_(record),
      game_(clock, settings.poll_ms, settings.board_size, record) {}

// Swaps the list out, so each warning is returned once and the list starts empty again.
std::vector<std::string> GtpGame::take_warnings() {
    std::vector<std::string> taken;
    taken.swap(warnings_);
    return taken;
}

void GtpGame::trace(const std::string& text) {
    if (trace_) trace_->line(text);
}

bool GtpGame::fail(const std::string& reason) {
    error_ = reason;
    return false;
}

// Only the first reason is kept: failures after the line is gone do not overwrite error_.
void GtpGame::broken(const std::string& reason) {
    if (!line_gone_) error_ = reason;
    line_gone_ = true;
    genmove_pending_ = false;
}

// The id is taken before the write, so a failed write still uses one up; only written commands
// enter sent_.
bool GtpGame::send(const std::string& command) {
    if (line_gone_) return false;
    const long id = next_id_++;
    const std::string line = std::to_string(id) + " " + command;
    trace("gtp -> " + line);
    const std::string bytes = line + "\n";
    if (!transport_.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        broken(engine_words(transport_.error()));
        return false;
    }
    sent_.push_back({id, command});
    return true;
}

// One read of up to 4096 bytes within wait_ms (never negative); each byte goes through the reader,
// complete responses to handle().
bool GtpGame::pump(int wait_ms) {
    if (line_gone_) return false;
    std::uint8_t buffer[4096];
    long got = transport_.read(buffer, sizeof buffer, std::max(0, wait_ms));
    if (got < 0) {
        broken(reader_.in_response() ? "the engine stopped in the middle of a response: " +
                                           engine_words(transport_.error())
                                     : engine_words(transport_.error()));
        return false;
    }
    // Parsing stops as soon as the line is broken, so later bytes are ignored.
    for (long i = 0; i < got && !line_gone_; ++i) {
        switch (reader_.push(buffer[i])) {
            case GtpReader::Outcome::need_more:
                break;
            case GtpReader::Outcome::skipped:
                // Only '#' comments are traced; blank lines are dropped.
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
    return !line_gone_;
}

void GtpGame::handle(const GtpResponse& response) {
    if (!sent_.empty() && sent_.front().command == "list_commands") {
        // A hundred lines or more: one line in the trace.
        std::string words;
        for (const auto& line : response.raw) words += (words.empty() ? "" : " ") + line;
        trace("gtp <- " + words);
    } else {
        for (const auto& line : response.raw) trace("gtp <- " + line);
    }
    // A response with no command outstanding breaks the line; raw always holds its first line.
    if (sent_.empty()) {
        broken("the engine answered a command we did not send: \"" + response.raw.front() + "\"");
        return;
    }
    const Sent sent = sent_.front();
    // A response without an id answers the oldest command; one with another id, e.g. "=3" while 2
    // is due, breaks the line.
    if (response.has_id && response.id != sent.id) {
        broken("the engine answered command " + std::to_string(response.id) + " where " +
               std::to_string(sent.id) + " (" + sent.command + ") was due");
        return;
    }
    sent_.pop_front();
    // Genmove answers end the engine's turn here; all other answers wait in answers_ for await().
    if (sent.command.compare(0, 8, "genmove ") == 0)
        take_genmove(response);
    else
        answers_.emplace_back(sent.id, response);
}

void GtpGame::take_genmove(const GtpResponse& response) {
    genmove_pending_ = false;
    if (!response.success) {
        // A refused genmove ends the game with a warning rather than breaking the line, so
        // receivexy can still report it.
        over_ = true;
        over_reason_ = "the engine could not move";
        warnings_.push_back("receivexy: the engine could not move (" + gtp_reason(response) +
                            "); the game cannot go on");
        return;
    }
    const std::string answer = lower(response.text);
    // Any case of "resign" counts; the game ends, and the record gets our colour's win, e.g. "B+R"
    // when we play Black.
    if (answer == "resign") {
        // An end, not a fault: told as newgame tells its waits.
        over_ = true;
        resigned_ = true;
        over_reason_ = "the engine resigned";
        if (record_) record_->set_result(colour_ == Stone::black ? "B+R" : "W+R");
        if (tell_) tell_(over_reason_);
        return;
    }
    int x = 0, y = 0;
    if (!parse_gtp_vertex(answer, settings_.board_size, x, y)) {
        broken("the engine's move \"" + response.text + "\" is not a point of the " +
               std::to_string(settings_.board_size) + "x" + std::to_string(settings_.board_size) +
               " board");
        return;
    }
    // The engine always plays the colour opposite ours; game_ receives its move with "engine" as
    // the word for the opponent, and any warnings go into warnings_.
    const Stone colour = opponent(colour_);
    game_.theirs(colour, x, y, "engine", warnings_);
}

// Queued answers are searched before reading, so one that arrived during another wait is found;
// others stay queued.
GtpGame::Wait GtpGame::await(long id, std::int64_t timeout_ms, GtpResponse& response) {
    const std::int64_t deadline = clock_.now_ms() + timeout_ms;
    for (;;) {
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (it->first == id) {
                response = it->second;
                answers_.erase(it);
                return Wait::answered;
            }
        }
        // After the queue search, so an answer read just before the line broke is still returned.
        if (line_gone_) return Wait::gone;
        std::int64_t now = clock_.now_ms();
        if (now >= deadline) return Wait::timeout;
        // Slices of at most 100 ms: 250 ms left gives reads of about 100, 100 and 50 ms.
        pump(static_cast<int>(std::min<std::int64_t>(deadline - now, 100)));
    }
}

// next_id_ - 1 is the id send() just used; on a timeout the command stays in sent_, so its late
// answer is matched in order.
bool GtpGame::command(const std::string& command, GtpResponse& response) {
    if (!send(command)) return fail(error_);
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
    // The line is gone; error_ already holds why.
    return fail(error_);
}

bool GtpGame::start() {
    GtpResponse response;
    if (!send("protocol_version")) return fail(error_);
    // A quick engine answers at once; a slow one is announced after a while.
    Wait first = await(next_id_ - 1, settings_.notice_after_ms, response);
    // notice_after_ms 1000 and first_answer_ms 60000 give 1000 ms without a word, then the notice
    // and 59000 ms more; without a larger first_answer_ms there is no second wait.
    if (first == Wait::timeout && settings_.first_answer_ms > settings_.notice_after_ms) {
        if (tell_)
            tell_("waiting for the GTP engine (" + settings_.engine + ") to answer (up to " +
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
            return fail(error_);
    }
    // Exact match after trimming: "2" passes, "2.0" fails.
    if (!response.success || response.text != "2") {
        return fail(response.success
                        ? "the engine speaks GTP version \"" + response.text +
                              "\"; version 2 is needed"
                        : "the engine does not answer protocol_version: " + gtp_reason(response));
    }
    // Name and version are for the trace only: an engine without them still plays.
    std::string about;
    // A refused name or version is passed over; only a gone line ends start().
    for (const char* question : {"name", "version"}) {
        if (command(question, response))
            about += (about.empty() ? "" : " ") + response.text;
        else if (line_gone_)
            return false;
    }
    trace("engine: " + (about.empty() ? std::string("(no name given)") : about));

    // Each whitespace-separated word of the answer counts as a known command.
    if (!command("list_commands", response)) return false;
    std::set<std::string> known;
    std::istringstream words(response.text);
    for (std::string word; words >> word;) known.insert(word);
    std::string missing;
    for (const char* needed : {"boardsize", "clear_board", "komi", "play", "genmove"})
        if (!known.count(needed)) missing += std::string(missing.empty() ? "" : ", ") + needed;
    if (!missing.empty()) return fail("the engine does not know the GTP commands " + missing);
    return true;
}

// Only 1 (Black) and 2 (White); one game per line, and none once the line is gone.
bool GtpGame::newgame(int colour) {
    if (colour != 1 && colour != 2)
        return fail("colour " + std::to_string(colour) + ": only 1 (Black) or 2 (White)");
    if (started_) return fail("a game has already started on this line");
    if (line_gone_) return fail(error_);
    GtpResponse response;
    if (!command("boardsize " + std::to_string(settings_.board_size), response) ||
        !command("clear_board", response) || !command("komi " + settings_.komi, response))
        return false;
    colour_ = colour == 1 ? Stone::black : Stone::white;
    started_ = true;
    // As White the engine opens: genmove black is sent without waiting and its answer arrives
    // through receivexy.
    if (colour_ == Stone::white) {
        if (!send("genmove black")) return fail(error_);
        genmove_pending_ = true;
    }
    return true;
}

// Every check comes before anything is sent, so a refused move leaves the engine's board as it
// was.
bool GtpGame::sendxy(int x, int y) {
    const std::string where = std::to_string(x) + "," + std::to_string(y);
    if (!started_) return fail("no game has started");
    if (line_gone_) return fail(error_);
    if (over_) return fail("the game is over: " + over_reason_);
    if (game_.both_passed()) return fail("the game is over: both sides passed");
    // The engine's turn lasts while its genmove is unanswered or its move has not yet been taken
    // by receivexy.
    if (genmove_pending_ || !game_.no_move_waiting())
        return fail("move " + where + " refused: it is the engine's turn");
    // Our board checks the move first, so off-board or illegal points never reach the engine.
    MoveCheck check = game_.board().check(colour_, x, y);
    if (check != MoveCheck::legal)
        return fail("move " + where + " refused: " + move_check_text(check));
    // Off-board points were refused above, so the vertex is never empty.
    const std::string vertex = gtp_vertex(x, y, settings_.board_size);
    GtpResponse response;
    // game_ records our move only after the engine accepts play.
    if (!command("play " + colour_word(colour_) + " " + vertex, response)) return false;
    game_.ours(colour_, x, y);
    // After both sides pass no genmove is sent, since the game is over.
    if (!game_.both_passed()) {
        // A failed send has already broken the line; the move still stands, so true is returned.
        if (!send("genmove " + colour_word(opponent(colour_)))) {
            // The move is made; the engine's end shows in receivexy.
            return true;
        }
        genmove_pending_ = true;
    }
    return true;
}

// game_ does the waiting, with pump() as its way to read the engine and line_gone_ as its sign
// that the line has gone.
bool GtpGame::receivexy(int* x, int* y) {
    return game_.take(
        x, y, line_gone_, [this](int wait_ms) { pump(wait_ms); }, tell_);
}

void GtpGame::finish() {
    if (line_gone_) return;
    // An engine still thinking reads quit only when it has moved: waiting
    // would keep the operator waiting as long. It is ended instead.
    const bool thinking = genmove_pending_;
    // A thinking engine is sent quit but not waited for.
    if (!send("quit") || thinking) return;
    GtpResponse response;
    // The exit wait follows only an answered quit.
    if (await(next_id_ - 1, settings_.quit_ms, response) != Wait::answered) return;
    // It is on its way out: the end of its output says it has gone, so that
    // closing the line need not end it. A shell around it (a pipeline) may
    // hold that output open, so this wait is short.
    const std::int64_t deadline = clock_.now_ms() + settings_.exit_ms;
    // Ends when a read finds the engine's output closed, or at the deadline.
    while (!line_gone_) {
        std::int64_t now = clock_.now_ms();
        if (now >= deadline) break;
        pump(static_cast<int>(std::min<std::int64_t>(deadline - now, 100)));
    }
}

// Settings come from config: answer_ms is 30 seconds' worth of second_ms, so second_ms 1000 gives
// 30000 ms, and quit_ms and notice_after_ms are one second each.
std::unique_ptr<GtpGame> open_gtp(const std::string& command, const Config& config, Clock& clock,
                                  Trace& trace, GameRecord* record,
                                  std::function<void(const std::string&)> tell,
                                  std::unique_ptr<Transport>& transport, std::string& error) {
    GtpSettings settings;
    std::string stderr_file;
    // The komi is checked before any child is started, so a bad DAZIDO_KOMI starts nothing.
    if (!load_gtp_settings(settings.komi, stderr_file, error)) return nullptr;
    settings.board_size = config.board_size;
    settings.first_answer_ms = config.newgame_timeout_ms;
    settings.answer_ms = 30 * config.second_ms;
    settings.quit_ms = static_cast<int>(config.second_ms);
    settings.notice_after_ms = static_cast<int>(config.second_ms);
    settings.engine = "gtp:" + command;

    ChildOptions options;
    // closecom asks the engine to quit and waits for it (finish()): a short
    // grace after that is enough.
    options.grace_ms = 100;
    // Engine stderr goes to DAZIDO_GTP_STDERR's file when set, otherwise into the trace when
    // tracing, otherwise nowhere.
    if (!stderr_file.empty()) {
        options.stderr_to = ChildOptions::Stderr::file;
        options.stderr_path = stderr_file;
    } else if (trace.enabled()) {
        options.stderr_to = ChildOptions::Stderr::capture;
        options.stderr_capture = [&trace](const std::string& line) {
            trace.line("engine stderr: " + line);
        };
    } else {
        options.stderr_to = ChildOptions::Stderr::discard;
    }
    transport = open_child(command, error, options);
    if (!transport) {
        // open_child's "exec:" prefix is reported as the line's own: "exec:foo: ..." becomes
        // "gtp:foo: ...".
        if (error.compare(0, 5, "exec:") == 0) error = "gtp:" + error.substr(5);
        return nullptr;
    }
    auto game = std::make_unique<GtpGame>(*transport, clock, settings, &trace, record);
    game->on_notice(std::move(tell));
    // The record gets the komi before start() talks to the engine, so it is set even when the
    // engine answers slowly.
    if (record) record->set_komi(settings.komi);
    // The game is destroyed before the transport it borrows is closed and released, and the
    // caller's transport is left null.
    if (!game->start()) {
        error = game->error();
        game.reset();
        transport->close();
        transport.reset();
        return nullptr;
    }
    return game;
}

bool load_gtp_settings(std::string& komi, std::string& stderr_file, std::string& error) {
    const char* value = std::getenv("DAZIDO_KOMI");
    // An unset or empty variable gives "6.5", so komi[0] below always exists.
    komi = value && *value ? value : "6.5";
    // A decimal number: [-]digits[.digits], at most 999.
    std::size_t i = komi[0] == '-' ? 1 : 0, digits = 0, before_point = 0;
    // More than 12 characters is refused before the loop starts.
    bool point = false, valid = komi.size() <= 12;
    for (; valid && i < komi.size(); ++i) {
        if (komi[i] == '.' && !point) {
            point = true;
            before_point = digits;
        } else if (std::isdigit(static_cast<unsigned char>(komi[i]))) {
            ++digits;
        } else {
            valid = false;
        }
    }
    if (!point) before_point = digits;
    // "6.5", "0" and "-3" pass; "1000" (four digits before the point), ".5" (none), "6." (none
    // after) and "6.5.1" are refused.
    if (!valid || before_point == 0 || before_point > 3 || (point && digits == before_point)) {
        error = "DAZIDO_KOMI=" + komi + ": expected a number such as 6.5, 0 or -3";
        return false;
    }
    value = std::getenv("DAZIDO_GTP_STDERR");
    // Unset leaves stderr_file empty, which open_gtp reads as no file.
    stderr_file = value ? value : "";
    return true;
}

}  // namespace dazido
