// SPDX-License-Identifier: MIT
#include "engine.h"

#include <utility>

#include "text_board.h"

namespace dazido_gtp {

// Each entry gives a name, the fewest and most arguments, a usage text and a handler;
// list_commands and command_names list entries in this order. Each entry has fewest equal to most,
// so counts must match exactly.
const Engine::Entry Engine::table[] = {
    {"protocol_version", 0, 0, "protocol_version", &Engine::protocol_version},
    {"name", 0, 0, "name", &Engine::name},
    {"version", 0, 0, "version", &Engine::version},
    {"known_command", 1, 1, "known_command NAME", &Engine::known_command},
    {"list_commands", 0, 0, "list_commands", &Engine::list_commands},
    {"boardsize", 1, 1, "boardsize SIZE", &Engine::boardsize},
    {"clear_board", 0, 0, "clear_board", &Engine::clear_board},
    {"komi", 1, 1, "komi NUMBER", &Engine::komi},
    {"play", 2, 2, "play COLOUR VERTEX", &Engine::play},
    {"genmove", 1, 1, "genmove COLOUR", &Engine::genmove},
    {"showboard", 0, 0, "showboard", &Engine::showboard},
    {"undo", 0, 0, "undo", &Engine::undo},
    {"time_settings", 3, 3, "time_settings MAIN_TIME BYO_YOMI_TIME BYO_YOMI_STONES",
     &Engine::time_settings},
    {"time_left", 3, 3, "time_left COLOUR TIME STONES", &Engine::time_left},
    {"quit", 0, 0, "quit", &Engine::quit},
};

namespace {

Reply failure(std::string text) { return Reply{false, std::move(text)}; }

}  // namespace

Engine::Engine(Line& line, EngineSettings settings)
    : line_(line), settings_(std::move(settings)), position_(settings_.size) {
    // The position is built from the size alone, so the komi is copied in afterwards.
    position_.komi = settings_.komi;
}

std::vector<std::string> Engine::command_names() {
    std::vector<std::string> names;
    for (const Entry& entry : table) names.emplace_back(entry.name);
    return names;
}

// A faulty line fails before any lookup; then the name is matched exactly, and the argument count
// is checked before the handler runs, so "play black" gets the usage text.
Reply Engine::handle(const Command& command, const KeepWaiting& keep_waiting) {
    if (!command.fault.empty()) return failure("syntax error: " + command.fault);
    for (const Entry& entry : table) {
        if (command.name != entry.name) continue;
        const std::size_t count = command.arguments.size();
        if (count < entry.fewest || count > entry.most)
            return failure(std::string("syntax error: usage: ") + entry.usage);
        // The caller's callback is reachable only while the handler runs; genmove's wait loop
        // calls it, and the pointer is cleared before returning.
        keep_waiting_ = &keep_waiting;
        Reply reply = (this->*entry.handler)(command.arguments);
        keep_waiting_ = nullptr;
        return reply;
    }
    return failure("unknown command");
}

bool Engine::game_goes_on() {
    // No game has started, or the line was shut.
    if (board_program_ == Colour::none || !line_open_) return false;
    const LineState state = line_.state();
    return state == LineState::playing || state == LineState::open;
}

void Engine::read_line_between_commands() {
    Point move;
    // Reads at most one move per call; a move the line sends between commands is queued so genmove
    // can hand it over first.
    if (game_goes_on() && line_.receive(move)) early_moves_.push_back(move);
}

void Engine::shut() {
    // Safe to call twice: the line is closed only while it is marked open.
    if (line_open_) line_.close();
    line_open_ = false;
}

Reply Engine::protocol_version(const Arguments&) { return Reply{true, "2"}; }

Reply Engine::name(const Arguments&) { return Reply{true, "dazido-gtp"}; }

Reply Engine::version(const Arguments&) { return Reply{true, settings_.version}; }

Reply Engine::known_command(const Arguments& arguments) {
    for (const Entry& entry : table)
        if (arguments[0] == entry.name) return Reply{true, "true"};
    return Reply{true, "false"};
}

Reply Engine::list_commands(const Arguments&) {
    std::string text;
    // Names are separated by newlines, with none before the first.
    for (const Entry& entry : table) text += std::string(text.empty() ? "" : "\n") + entry.name;
    return Reply{true, text};
}

Reply Engine::boardsize(const Arguments& arguments) {
    long size = 0;
    // Only the form is checked here; the range is checked next, so "abc" gets a syntax error while
    // "1" gets "unacceptable size".
    if (!parse_whole_number(arguments[0], 0, 999999999, size))
        return failure("syntax error: boardsize takes a whole number");
    if (size < 2 || size > settings_.largest_size)
        return failure("unacceptable size (the line takes 2 to " +
                       std::to_string(settings_.largest_size) + ")");
    settings_.size = static_cast<int>(size);
    new_board();
    return Reply{};
}

Reply Engine::clear_board(const Arguments&) {
    new_board();
    return Reply{};
}

Reply Engine::komi(const Arguments& arguments) {
    if (!valid_komi(arguments[0]))
        return failure("syntax error: komi takes a number such as 6.5, 0 or -3");
    // Kept for the record and the board; a game already started keeps its own.
    settings_.komi = arguments[0];
    // Reaches the board only before a game starts.
    if (board_program_ == Colour::none) position_.komi = settings_.komi;
    return Reply{};
}

Reply Engine::play(const Arguments& arguments) {
    Colour colour = Colour::none;
    if (!parse_colour(arguments[0], colour)) return failure("syntax error: invalid color");
    Point move;
    switch (parse_vertex(arguments[1], settings_.size, move)) {
        case VertexProblem::not_a_vertex:
            return failure("syntax error: invalid vertex");
        case VertexProblem::off_board:
            return failure("illegal move: " + arguments[1] + " is off the board");
        case VertexProblem::none:
            break;
    }
    // A first play starts the game with the board program as black, so the line plays white; a
    // first "play white" is refused.
    if (board_program_ == Colour::none) {
        if (colour != Colour::black) return failure("out of turn: black moves first");
        std::string why;
        if (!start_game(Colour::black, why)) return failure(why);
    }
    if (colour != board_program_)
        return failure(std::string(colour_word(colour)) +
                       " is the line's colour: its moves come from genmove " + colour_word(colour));
    Reply over;
    // The end of the game is checked before the turn and legality, so a play after a pass or
    // resignation reports the end.
    const std::string ended = game_over(over);
    if (!ended.empty()) return failure(ended);
    const std::string turn = turn_problem(colour);
    if (!turn.empty()) return failure(turn);
    const rules::MoveCheck check = position_.board.check(colour, move);
    if (check != rules::MoveCheck::legal)
        return failure(std::string("illegal move: ") + rules::move_check_text(check));
    // Sent before recording, so a move the line refuses leaves the position unchanged.
    if (!line_.send(move)) return failure(line_reason("the line did not take the move"));
    record(colour, move);
    return Reply{};
}

Reply Engine::genmove(const Arguments& arguments) {
    Colour colour = Colour::none;
    if (!parse_colour(arguments[0], colour)) return failure("syntax error: invalid color");
    // A first genmove, which must be for black, starts the game with the board program as white,
    // so the line plays black.
    if (board_program_ == Colour::none) {
        if (colour != Colour::black) return failure("out of turn: black moves first");
        std::string why;
        if (!start_game(Colour::white, why)) return failure(why);
    }
    if (colour == board_program_)
        return failure(std::string(colour_word(colour)) +
                       " is the board program's colour: the line plays " +
                       colour_word(rules::opponent(colour)));
    const std::string turn = turn_problem(colour);
    if (!turn.empty()) return failure(turn);
    // No limit of our own: the line's opponent may think as long as it likes.
    // A move that came before the game ended (or the line closed) is handed
    // over first; only then is the end told.
    Reply over;
    // Each pass hands over a queued move or one received now; with none, an ended game returns its
    // reply ("pass", "resign" or the closing failure), and otherwise the caller's callback decides
    // whether to keep waiting.
    for (;;) {
        Point move;
        const bool early = !early_moves_.empty();
        if (early) {
            move = early_moves_.front();
            early_moves_.pop_front();
        }
        if (early || line_.receive(move)) {
            record(colour, move);
            return Reply{true, vertex_word(move)};
        }
        if (!game_over(over).empty()) return over;
        if (!(*keep_waiting_)()) {
            wait_given_up_ = true;
            return failure("the wait was given up");
        }
    }
}

Reply Engine::showboard(const Arguments&) {
    std::string title = "dazido-gtp";
    if (board_program_ != Colour::none)
        title +=
            std::string(" (the line plays ") + colour_word(rules::opponent(board_program_)) + ")";
    // The leading newline starts the drawn board on a line of its own.
    return Reply{true, "\n" + goboard::draw_text(position_, title, goboard::TextStyle{})};
}

Reply Engine::undo(const Arguments&) {
    // Neither GMP nor the library's calls take a move back.
    return failure("cannot undo");
}

Reply Engine::quit(const Arguments&) {
    shut();
    quit_asked_ = true;
    return Reply{};
}

Reply Engine::time_settings(const Arguments& arguments) {
    // The line has no clock to tell; the times are checked and let go.
    long number = 0;
    // The parsed value is thrown away; only the form and the range are checked.
    for (const std::string& word : arguments)
        if (!parse_whole_number(word, 0, 999999999, number))
            return failure("syntax error: time_settings takes three whole numbers");
    return Reply{};
}

Reply Engine::time_left(const Arguments& arguments) {
    Colour colour = Colour::none;
    long number = 0;
    if (!parse_colour(arguments[0], colour)) return failure("syntax error: invalid color");
    if (!parse_whole_number(arguments[1], 0, 999999999, number) ||
        !parse_whole_number(arguments[2], 0, 999999999, number))
        return failure("syntax error: time_left takes a colour and two whole numbers");
    return Reply{};
}

void Engine::new_board() {
    // Shutting the line and forgetting the board program's colour makes the next play or genmove
    // start a new game.
    shut();
    early_moves_.clear();
    position_ = goboard::Position(settings_.size);
    position_.komi = settings_.komi;
    board_program_ = Colour::none;
}

bool Engine::start_game(Colour ours, std::string& why) {
    // Shut first so a line left from the previous game is closed before it is opened again.
    shut();
    early_moves_.clear();
    if (!line_.open(settings_.size, settings_.komi)) {
        why = line_reason("the line did not open");
        return false;
    }
    line_open_ = true;
    if (!line_.start(ours)) {
        why = line_reason("the game did not start");
        // A failed start after the line opened closes it again, so line_open_ ends false.
        shut();
        return false;
    }
    board_program_ = ours;
    // The game keeps this komi; later komi commands do not reach the board.
    position_.komi = settings_.komi;
    return true;
}

// Returns "" while the game goes on; over_reply is set only when the game has ended.
std::string Engine::game_over(Reply& over_reply) {
    switch (line_.state()) {
        case LineState::passed:
            over_reply = Reply{true, "pass"};
            return "the game is over: both sides passed";
        case LineState::resigned:
            over_reply = Reply{true, "resign"};
            return "the game is over: the line resigned";
        case LineState::closed:
        case LineState::no_port:
            over_reply = failure(line_reason("the line has closed"));
            return over_reply.text;
        case LineState::open:
        case LineState::playing:
            break;
    }
    return "";
}

std::string Engine::turn_problem(Colour colour) const {
    // The position alone decides whose turn it is.
    if (colour == position_.to_play) return "";
    return std::string("out of turn: ") + colour_word(position_.to_play) + " is to play";
}

void Engine::record(Colour colour, Point move) {
    // The line's own move is followed even when our board would refuse it,
    // as the library passes it on as received (and says so on standard
    // error); a pass ends any ko.
    position_.board.force(colour, move);
    ++position_.moves;
    position_.last_colour = colour;
    position_.last = move;
    position_.to_play = rules::opponent(colour);
}

std::string Engine::line_reason(const char* fallback) {
    // The line's own reason is preferred; the fallback is used only when the line gives none.
    std::string reason = line_.reason();
    return reason.empty() ? fallback : reason;
}

}  // namespace dazido_gtp
