// SPDX-License-Identifier: MIT
// A peer that floods the line with random bytes while the real program waits
// for its move: the program's memory stays flat, no move is invented, and
// Escape still ends the wait. Runs alone (RUN_SERIAL): the flood keeps both
// cores busy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "program_harness.h"
#include "pty_session.h"

namespace {

using namespace hardening;

constexpr int newgame_timeout_s = 20;
constexpr int margin_ms = 15000;

// A peer that floods the line with random bytes for as long as the program
// waits: the program's memory stays flat, no move is invented, and Escape
// still ends the wait at once.
TEST(HostilePeer, RandomBytesAtFullSpeedWhileTheProgramWaits) {
    const std::string dir = make_temp_dir("hostile");
    ASSERT_FALSE(dir.empty());
    const std::string marker = dir + "/marker";
    TcpPeer peer({"receivexy", "hostile:60", marker, dir + "/peer.pid"});
    ASSERT_GT(peer.port(), 0);

    PtyOptions o;
    o.argv = {program};
    o.env = {"DAZIDO_PORT1=tcp:127.0.0.1:" + std::to_string(peer.port()),
             "DAZIDO_TIMEOUT=" + std::to_string(newgame_timeout_s), library_path_setting()};
    // Memory is first looked at once the flood has settled in. AddressSanitizer
    // keeps freed memory aside (256 MiB by default) to catch late uses, and
    // how fast that reserve fills depends on how fast the flood comes on a
    // busy machine: here it keeps none, so memory that grows is a leak, not
    // the sanitizer's bookkeeping.
#ifdef SANITIZED_BUILD
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                    ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    constexpr int settle_ms = 1500;
#else
    constexpr int settle_ms = 500;
#endif
    o.cwd = dir;
    const std::string terminal_before = fresh_settings();
    PtySession session(o);
    ASSERT_TRUE(session.started());
    ASSERT_NO_FATAL_FAILURE(start_game(session, "1", "1"));
    ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::x_prompt, "4"));
    ASSERT_NO_FATAL_FAILURE(answer(session, dialogue::y_prompt, "4"));
    ASSERT_TRUE(wait_for_file(marker, session, 30000)) << session.output();

    // Memory looked at every quarter of a second for 2.5 s of flood.
    session.pump(settle_ms);
    const long first_kib = resident_kib(session.pid());
    long last_kib = first_kib, most_kib = first_kib;
    for (int quarter = 0; quarter < 10; ++quarter) {
        session.pump(250);
        last_kib = resident_kib(session.pid());
        most_kib = std::max(most_kib, last_kib);
    }
    std::cout << "[ memory   ] resident " << first_kib << " KiB once settled, " << last_kib
              << " KiB 2.5 s later, at most " << most_kib << " KiB\n";

    session.type("\x1b");
    ASSERT_TRUE(session.wait_for(dialogue::end_of_game + "\r\n", margin_ms)) << session.output();
    ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
    EXPECT_TRUE(WIFEXITED(session.exit_status()));
    EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);

    // The flood was real: the peer counts what the line took.
    ASSERT_TRUE(wait_for_file(marker + ".sent", session, 10000));
    unsigned long long flood_bytes = 0;
    std::ifstream(marker + ".sent") >> flood_bytes;
    std::cout << "[ flood    ] " << flood_bytes << " random bytes sent\n";
    EXPECT_GT(flood_bytes, 1000000u);

    ASSERT_GT(first_kib, 0);
    // Flat, not merely bounded by the run's length: one packet start in 64
    // random bytes, about 40 MB/s of flood here (several times less under
    // the sanitizers): a leak of a few bytes per packet start would pass
    // this.
    constexpr long allowed_kib = 2 * 1024;
    EXPECT_LT(most_kib - first_kib, allowed_kib);
    EXPECT_EQ(session.output().find(dialogue::received), std::string::npos)
        << "a move was invented";
    EXPECT_EQ(settings_of(session.slave_name()), terminal_before);
    EXPECT_EQ(live_processes_of_session(session.pid()), std::vector<std::string>{});
}

// The flood from the first byte on, while the program as Black or White sets
// up the game: nothing in it is a packet, so newgame gives its zero when its
// time runs out, and the program ends in its own words.
TEST(HostilePeer, RandomBytesFromTheStartLetNewgameRunOutItsTime) {
    for (const char* colour : {"1", "2"}) {
        const std::string dir = make_temp_dir("hostile-newgame");
        ASSERT_FALSE(dir.empty());
        TcpPeer peer({"newgame", "hostile:60", dir + "/marker"});
        ASSERT_GT(peer.port(), 0);
        PtyOptions o;
        o.argv = {program};
        // newgame's 5 s limit passes in half a second.
        o.env = {"DAZIDO_PORT1=tcp:127.0.0.1:" + std::to_string(peer.port()), "DAZIDO_TIMEOUT=5",
                 "DAZIDO_TEST_SECOND_MS=100", library_path_setting()};
        o.cwd = dir;
        const std::string terminal_before = fresh_settings();
        PtySession session(o);
        ASSERT_TRUE(session.started());
        ASSERT_NO_FATAL_FAILURE(start_game(session, "1", colour));
        ASSERT_TRUE(session.wait_for(dialogue::newgame_timeout + "\r\n", margin_ms))
            << session.output();
        ASSERT_TRUE(session.wait_exit(margin_ms)) << session.output();
        EXPECT_EQ(WEXITSTATUS(session.exit_status()), 0);
        EXPECT_NE(session.output().find(" within 0.5 s"), std::string::npos) << session.output();
        EXPECT_EQ(settings_of(session.slave_name()), terminal_before);
        EXPECT_EQ(live_processes_of_session(session.pid()), std::vector<std::string>{});
    }
}

}  // namespace
