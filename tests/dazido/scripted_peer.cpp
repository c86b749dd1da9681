// SPDX-License-Identifier: MIT
#include "scripted_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace dazido_test {

// Reads two hex digits at a time and skips single spaces, so "01 a1" gives 0x01, 0xa1; a lone
// trailing digit is dropped because a pair needs i + 1 < size.
std::vector<std::uint8_t> bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Writes each byte as two lowercase digits with one space between, so empty data gives an empty
// string.
std::string to_hex(const std::vector<std::uint8_t>& data) {
    std::string text;
    char byte[4];
    for (auto b : data) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        if (!text.empty()) text += ' ';
        text += byte;
    }
    return text;
}

// If socketpair fails, both descriptors stay -1, and send, pump and hang_up then do nothing.
ScriptedPeer::ScriptedPeer() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
        link_fd_ = pair[0];
        peer_fd_ = pair[1];
        ::fcntl(link_fd_, F_SETFL, O_NONBLOCK);
        ::fcntl(peer_fd_, F_SETFL, O_NONBLOCK);
    }
}

ScriptedPeer::~ScriptedPeer() {
    if (link_fd_ >= 0) ::close(link_fd_);
    if (peer_fd_ >= 0) ::close(peer_fd_);
}

void ScriptedPeer::send(const std::string& hex) {
    auto data = bytes(hex);
    if (!data.empty() && peer_fd_ >= 0) {
        ssize_t put = ::write(peer_fd_, data.data(), data.size());
        (void)put;  // a socket pair buffer takes a few packets without fail
    }
}

void ScriptedPeer::script(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void ScriptedPeer::hang_up() {
    if (peer_fd_ >= 0) ::close(peer_fd_);
    peer_fd_ = -1;
}

// Reads until the non-blocking socket has nothing left. Each complete packet goes to heard_ and is
// checked only against the next step. A mismatch is kept in unexpected_ and does not advance the
// script.
void ScriptedPeer::pump() {
    if (peer_fd_ < 0) return;
    std::uint8_t buffer[256];
    ssize_t got;
    while ((got = ::read(peer_fd_, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (assembler_.push(buffer[i]) != dazido::Assembler::Outcome::packet) continue;
            std::string packet = dazido::hex(assembler_.raw());
            heard_.push_back(packet);
            if (next_ < steps_.size() && steps_[next_].expect == packet) {
                send(steps_[next_].reply);
                // After a hang-up, any bytes still unread are left alone.
                if (steps_[next_++].hang_up) {
                    hang_up();
                    return;
                }
            } else {
                unexpected_.push_back(packet);
            }
        }
    }
}

// Pumps the peer first, so its reply is already in the link's buffer. An empty read with nothing
// closed jumps the fake clock by the whole wait and reports a timeout.
long PairTransport::read(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
    peer_.pump();
    ssize_t got = ::read(peer_.link_fd(), buffer, size);
    if (got > 0) return got;
    if (got == 0) {
        error_ = "the peer closed the line";
        return -1;
    }
    clock_.advance(timeout_ms);
    return 0;
}

bool PairTransport::write(const std::uint8_t* data, std::size_t size) {
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE, and a short write
    // counts as closed too.
    ssize_t put = ::send(peer_.link_fd(), data, size, MSG_NOSIGNAL);
    if (put != static_cast<ssize_t>(size)) {
        error_ = "the peer closed the line";
        return false;
    }
    return true;
}

}  // namespace dazido_test
