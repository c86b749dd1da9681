// SPDX-License-Identifier: MIT
// The board-size agreement: its state fed by events, its next step read off.
#include "size_agreement.h"

namespace dazido {

SizeAgreement::SizeAgreement(const Settings& settings)
    : settings_(settings), board_size_(settings.board_size) {}

bool SizeAgreement::observe(const SessionEvent& event) {
    switch (event.kind) {
        case SessionEvent::Kind::acknowledged:
            last_ack_explicit_ = event.explicit_ok;
            last_acked_ = event.command;
            if (event.command == Command::newgame) newgame_acked_ = true;
            break;
        case SessionEvent::Kind::newgame:
            peer_newgame_ = true;
            break;
        case SessionEvent::Kind::move:
            break;
        case SessionEvent::Kind::query:
            ++queries_answered_;
            if (event.value == query_board_size) peer_asked_size_ = true;
            if (event.value == query_colour) peer_asked_colour_ = true;
            break;
        case SessionEvent::Kind::denied:
            // The peer refused a command of ours (the event names which).
            if (event.command == Command::answer && event.about == query_board_size)
                ours_refused_ = true;  // the size we answered
            if (event.command == Command::query && event.value == query_board_size && asked_size_) {
                asked_size_ = false;  // a peer that answers no queries
                size_known_ = true;
            }
            if (event.command == Command::query && event.value == query_colour)
                colour_settled();  // as above
            break;
        case SessionEvent::Kind::yielded:
            if (event.command == Command::query && event.value == query_board_size)
                asked_size_ = false;
            if (event.command == Command::query && event.value == query_colour)
                asked_colour_ = false;
            break;
        case SessionEvent::Kind::refused:
        case SessionEvent::Kind::withdrawn_taken:
        case SessionEvent::Kind::colour_clash:
            break;
        case SessionEvent::Kind::answer:
            if (!asked_size_ || event.about == query_colour) return true;
            size_answer_ = event.value;  // judged by judge()
            break;
    }
    return false;
}

SizeAgreement::Verdict SizeAgreement::judge(std::int64_t now_ms) {
    if (!peer_newgame_ && !newgame_acked_) return Verdict::none;  // no game agreed yet
    if (size_answer_ < 0) return Verdict::none;
    const int answer = size_answer_;
    size_answer_ = -1;
    asked_size_ = false;
    if (answer == 0 || answer == board_size_) {
        size_known_ = true;  // 0: the peer does not know; ours stands
        return Verdict::accept;
    }
    if (!settings_.size_set && answer >= 2 && answer <= 22) {
        board_size_ = answer;
        size_known_ = true;
        return Verdict::follow;
    }
    peer_size_ = answer;
    we_refused_ = true;
    peer_asked_size_ = false;  // from now on, a question means "tell me, to follow"
    refused_ms_ = now_ms;
    return Verdict::refuse;
}

SizeAgreement::Step SizeAgreement::next(std::int64_t now_ms, bool pending, bool proposed) const {
    if (!peer_newgame_ && !newgame_acked_) return Step::read_on;  // no game agreed yet
    if (we_refused_ && ours_refused_) return Step::sizes_differ;
    if (pending) return Step::read_on;
    const bool peer_closed_setup = last_ack_explicit_ && last_acked_ == Command::answer;
    if (we_refused_) {
        // The peer asked our size after our refusal: its OK means it follows.
        if (peer_asked_size_ && peer_closed_setup) return Step::start;
        if (!peer_asked_size_ && now_ms - refused_ms_ >= settings_.settle_ms)
            return Step::sizes_differ;
        return Step::read_on;
    }
    if (size_known_) return Step::start;
    if (ours_refused_) return asked_size_ ? Step::read_on : Step::ask;
    if (peer_moved_) return Step::start;  // the peer has started the game
    if (peer_asked_size_) return peer_closed_setup ? Step::start : Step::read_on;  // its charge
    if (asked_size_ || asked_colour_) return Step::read_on;
    if (proposed && colour_known_ && !settings_.ask) return Step::start;
    // Nobody has asked: once the peer has closed its set-up, or is quiet,
    // ask its size. A peer that OKed our NEWGAME asks nothing; do not keep
    // it waiting. The proposer first asks the peer's colour (unless the peer
    // asked ours, and so judges it); the size question then acknowledges the
    // answer, so that the peer, still in its set-up, does not take an OK for
    // the end of it.
    const bool just_oked = proposed && queries_answered_ == 0 && last_ack_explicit_;
    const int quiet_ms = just_oked ? settings_.settle_ms / 6 : settings_.settle_ms;
    if ((queries_answered_ > 0 && peer_closed_setup) || now_ms - last_activity_ms_ >= quiet_ms) {
        if (proposed && settings_.ask_colour && !peer_asked_colour_ && !colour_known_)
            return Step::ask_colour;
        return settings_.ask ? Step::ask : Step::start;
    }
    return Step::read_on;
}

std::string SizeAgreement::sizes_differ() const {
    const std::string mine = std::to_string(board_size_);
    const std::string theirs = std::to_string(peer_size_);
    return "the board sizes differ: " + mine + "x" + mine + " here, " + theirs + "x" + theirs +
           " for the peer";
}

// A peer that asked our size and then left (or fell silent) most likely
// plays on another size and would not take ours: CGoban 1 hangs up. Nothing
// here knows the peer's size then, so the failure says which size we
// answered and how to change it.
std::string SizeAgreement::hint() const {
    if (!peer_asked_size_ || size_known_ || we_refused_) return "";
    const std::string board = std::to_string(board_size_) + "x" + std::to_string(board_size_);
    return " after it asked our board size (" + board +
           (settings_.size_set ? ", as DAZIDO_BOARDSIZE sets it"
                               : ", the default: DAZIDO_BOARDSIZE is not set here") +
           "); if it plays on another size, set DAZIDO_BOARDSIZE to that size";
}

}  // namespace dazido
