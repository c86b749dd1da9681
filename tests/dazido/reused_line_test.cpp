// SPDX-License-Identifier: MIT
// A serial line used for one game after another (a pty pair made here, as a
// socat pair kept across games would be): a packet the last game left in the
// line, waiting when the port opens or arriving before the new game is set
// up, is never taken for a move of the new game, nor recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "clock.h"
#include "dazido.h"
#include "gmp_protocol.h"
#include "os.h"
#include "packet.h"
#include "posix/fd_line.h"

namespace {

using namespace std::chrono_literals;

std::string read_all(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A MOVE the last game's Black resent into the line after White had gone:
// Q16 (16,16), sequence bit 1.
void leave_stale_move(int fd) {
    const dazido::Bytes4 stale =
        dazido::encode(dazido::Packet{true, false, dazido::Command::move, 301});
    ASSERT_EQ(::write(fd, stale.data(), stale.size()), 4);
}

struct ReuseCase {
    const char* name;
    bool before_open;  // the stale packet waits in the line when the port opens
};

class ReusedLine : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(ReusedLine, WhatTheLastGameLeftIsNeverAMoveOfTheNext) {
    for (const char* name : {"DAZIDO_PORT1", "DAZIDO_BAUD", "DAZIDO_BOARDSIZE", "DAZIDO_TIMEOUT",
                             "DAZIDO_QUIET", "DAZIDO_TRACE", "DAZIDO_SGF"})
        ::unsetenv(name);
    int master = -1, slave = -1;
    char slave_name[128];
    ASSERT_EQ(::openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
    termios raw{};  // as socat's "raw,echo=0"
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    // Each case its own folder: the cases run side by side.
    const std::string dir = test_os::make_temp_dir("reused-line");
    ASSERT_FALSE(dir.empty());
    const std::string sgf = dir + "/game.sgf";
    const std::string trace = dir + "/game.trace";
    ::setenv("DAZIDO_PORT1", slave_name, 1);
    ::setenv("DAZIDO_SGF", sgf.c_str(), 1);
    ::setenv("DAZIDO_TRACE", trace.c_str(), 1);
    ::setenv("DAZIDO_TIMEOUT", "20", 1);  // a bound only: load cannot reach it

    if (GetParam().before_open) leave_stale_move(master);
    ASSERT_EQ(initcom(1), 1);
    if (!GetParam().before_open) leave_stale_move(master);

    // The new game's Black, on the other end, with the library's game core.
    std::string peer_error;
    std::thread black([&] {
        std::this_thread::sleep_for(200ms);  // White is waiting by now
        dazido::FdLine line(::dup(master), false, "black");
        dazido::SteadyClock clock;
        dazido::GmpSettings settings;
        settings.newgame_timeout_ms = 20000;
        auto gmp_side = dazido::gmp_game(line, clock, settings);
        dazido::Game& gmp = *gmp_side;
        if (!gmp.newgame(1)) {
            peer_error = "newgame: " + gmp.error();
            return;
        }
        if (!gmp.sendxy(4, 4)) peer_error = "sendxy: " + gmp.error();
    });
    EXPECT_EQ(newgame(2), 1) << read_all(trace);
    int x = 0, y = 0;
    auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!receivexy(&x, &y) && std::chrono::steady_clock::now() < give_up) {
    }
    black.join();
    EXPECT_EQ(peer_error, "");
    EXPECT_EQ(x, 4);  // Black's D4, not the Q16 of the last game
    EXPECT_EQ(y, 4);
    closecom();
    const std::string record = read_all(sgf);
    // The library, as the peer, never asks for the rules: none are recorded.
    EXPECT_NE(record.find("SZ[19];B[dp])"), std::string::npos) << record;
    ::close(slave);
    ::close(master);
}

const ReuseCase reuse_cases[] = {
    {"WaitingWhenThePortOpens", true},
    {"ArrivingBeforeTheGameIsSetUp", false},
};

INSTANTIATE_TEST_SUITE_P(Lines, ReusedLine, ::testing::ValuesIn(reuse_cases),
                         [](const ::testing::TestParamInfo<ReuseCase>& c) {
                             return std::string(c.param.name);
                         });

}  // namespace
