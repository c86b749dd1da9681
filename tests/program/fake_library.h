// SPDX-License-Identifier: MIT
// A communication library made of plain functions, served by the in-memory
// platform under the name "dazido". Each call is written to the platform's
// log, so a test sees library calls and platform calls in one order.
#ifndef GOCOMTEST_TESTS_FAKE_LIBRARY_H
#define GOCOMTEST_TESTS_FAKE_LIBRARY_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_platform.h"

struct FakeLibrary {
    std::int32_t initcom_result = 1;
    std::int32_t newgame_result = 1;
    std::vector<std::int32_t> sendxy_results;  // per call; 1 once used up
    // What successive receivexy calls do: a move, or nothing (zero).
    struct Receive {
        bool has_move;
        std::int32_t move_x, move_y;
        bool writes = true;  // false: reports a move without storing it
    };
    std::vector<Receive> receives;  // zero once used up
    // Called at every receivexy, with its 1-based number: lets a test press
    // keys while the program waits.
    std::function<void(int)> on_receive;
    int receive_calls = 0;
    int sendxy_calls = 0;
};

extern FakeLibrary fake;

// Publishes the fake under "dazido", leaving out the names given.
void install_fake_library(const std::vector<std::string>& missing = {});

inline FakeLibrary::Receive move(std::int32_t mx, std::int32_t my) { return {true, mx, my}; }
inline FakeLibrary::Receive nothing() { return {false, 0, 0}; }

#endif
