// SPDX-License-Identifier: MIT
// Reading and checking the DAZIDO_* settings for one initcom.
#include "config.h"

#include <cstdlib>

#include "transport.h"

namespace dazido {

namespace {

std::string env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// A whole decimal number in [low, high], or false.
bool whole_number(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out >= low && out <= high;
}

// A decimal number: [-]digits[.digits], at most 999.
bool komi_number(const std::string& komi) {
    std::size_t i = komi[0] == '-' ? 1 : 0, digits = 0, before_point = 0;
    bool point = false, valid = komi.size() <= 12;
    for (; valid && i < komi.size(); ++i) {
        if (komi[i] == '.' && !point) {
            point = true;
            before_point = digits;
        } else if (komi[i] >= '0' && komi[i] <= '9') {
            ++digits;
        } else {
            valid = false;
        }
    }
    if (!point) before_point = digits;
    return valid && before_point > 0 && before_point <= 3 && (!point || digits > before_point);
}

}  // namespace

bool quiet() {
    std::string value = env("DAZIDO_QUIET");
    return !value.empty() && value != "0";
}

bool load_config(int port, Config& config, std::string& error) {
    config = Config{};
    if (port < 1) {
        error = "port numbers start at 1";
        return false;
    }
    config.line = env("DAZIDO_PORT" + std::to_string(port));
    config.default_line = config.line.empty();
    if (config.default_line) config.line = default_device(port);

    long number = 0;
    std::string text = env("DAZIDO_BAUD");
    if (!text.empty()) {
        if (!whole_number(text, 1, 99999999, number) || !supported_baud(number)) {
            error = "DAZIDO_BAUD=" + text + ": not a speed this system can set";
            return false;
        }
        config.baud = number;
    }
    text = env("DAZIDO_BOARDSIZE");
    if (!text.empty()) {
        // Nine bits carry a point on the wire: 22x22 is the largest board;
        // GTP names points up to 25x25.
        const long largest = config.line.compare(0, 4, "gtp:") == 0 ? 25 : 22;
        if (!whole_number(text, 2, largest, number)) {
            error = "DAZIDO_BOARDSIZE=" + text + ": expected a board size 2.." +
                    std::to_string(largest);
            return false;
        }
        config.board_size = static_cast<int>(number);
        config.board_size_set = true;
    }
    text = env("DAZIDO_TEST_SECOND_MS");
    if (!text.empty()) {
        // A test aid: it only makes the time limits pass sooner.
        if (!whole_number(text, 10, 1000, number)) {
            error = "DAZIDO_TEST_SECOND_MS=" + text + ": expected milliseconds 10..1000";
            return false;
        }
        config.second_ms = number;
    }
    long timeout_s = 60;
    text = env("DAZIDO_TIMEOUT");
    if (!text.empty() && !whole_number(text, 1, 86400, timeout_s)) {
        error = "DAZIDO_TIMEOUT=" + text + ": expected seconds 1..86400";
        return false;
    }
    config.newgame_timeout_ms = timeout_s * config.second_ms;
    config.send_timeout_ms = 30 * config.second_ms;
    config.trace = env("DAZIDO_TRACE");
    config.sgf = env("DAZIDO_SGF");
    config.child_stderr = env("DAZIDO_GTP_STDERR");
    // Read for a gtp: line only: the other lines carry no komi.
    text = env("DAZIDO_KOMI");
    if (!text.empty() && config.line.compare(0, 4, "gtp:") == 0) {
        if (!komi_number(text)) {
            error = "DAZIDO_KOMI=" + text + ": expected a number such as 6.5, 0 or -3";
            return false;
        }
        config.komi = text;
    }
    return true;
}

}  // namespace dazido
