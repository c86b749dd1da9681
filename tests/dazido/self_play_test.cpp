// Two copies of the protocol core play a whole game against each other over
// a socket pair, each on its own thread with the real clock, as two programs
// would: the moves arrive in order and both keep the same record.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "clock.h"
#include "game_record.h"
#include "link.h"
#include "posix/fd_line.h"

namespace {

using Moves = std::vector<std::pair<int, int>>;

struct Side {
    int colour;
    Moves mine;
    Moves received;
    std::string error;
    dazido::GameRecord record;
};

// Plays `total` steps; Black moves on odd steps.
void play(dazido::Transport& line, Side& side, int total) {
    dazido::SteadyClock clock;
    std::string ignored;
    side.record.start("", 9, ignored);
    dazido::LinkSettings settings;
    settings.board_size = 9;
    settings.newgame_timeout_ms = 20000;
    dazido::Link link(line, clock, settings, nullptr, nullptr);
    if (!link.newgame(side.colour)) {
        side.error = "newgame: " + link.error();
        return;
    }
    std::size_t next = 0;
    for (int step = 1; step <= total; ++step) {
        bool own = (step % 2 == 1) == (side.colour == 1);
        if (own) {
            auto move = side.mine[next++];
            if (!link.sendxy(move.first, move.second)) {
                side.error = "sendxy: " + link.error();
                return;
            }
            side.record.add(side.colour == 1 ? dazido::Stone::black : dazido::Stone::white,
                            move.first, move.second);
            continue;
        }
        int x = 0, y = 0;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!link.receivexy(&x, &y)) {
            if (std::chrono::steady_clock::now() > give_up || link.line_gone()) {
                side.error = "receivexy: no move at step " + std::to_string(step);
                return;
            }
        }
        side.received.emplace_back(x, y);
        side.record.add(side.colour == 1 ? dazido::Stone::white : dazido::Stone::black, x, y);
    }
}

TEST(SelfPlay, TwoSessionsPlayAGameOverASocketPair) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    dazido::FdLine black_line(pair[0], true, "black");
    dazido::FdLine white_line(pair[1], true, "white");

    Side black{1,
               {{3, 3}, {7, 7}, {3, 7}, {7, 3}, {5, 5}, {4, 2}, {0, 0}, {2, 8}, {8, 2}, {6, 2}},
               {},
               {},
               {}};
    // White captures nothing and passes once, so the game covers passes too.
    Side white{2,
               {{3, 4}, {7, 6}, {3, 6}, {7, 4}, {0, 0}, {5, 4}, {4, 8}, {8, 8}, {1, 1}, {9, 9}},
               {},
               {},
               {}};
    const int total = 20;

    std::thread white_thread([&] { play(white_line, white, total); });
    play(black_line, black, total);
    white_thread.join();

    ASSERT_EQ(black.error, "");
    ASSERT_EQ(white.error, "");
    EXPECT_EQ(black.received, white.mine);
    EXPECT_EQ(white.received, black.mine);
    EXPECT_EQ(black.record.text(), white.record.text());
}

}  // namespace
