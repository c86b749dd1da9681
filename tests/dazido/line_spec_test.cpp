// SPDX-License-Identifier: MIT
// Line descriptions: every form initcom accepts and the mistakes it refuses.
#include "line_spec.h"

#include <gtest/gtest.h>

namespace {

using dazido::LineSpec;
using Kind = dazido::LineSpec::Kind;

TEST(LineSpec, AcceptsEveryForm) {
    struct Case {
        const char* text;
        Kind kind;
        const char* first;   // path, host or command
        const char* second;  // port, or ""
    } cases[] = {
        {"/dev/ttyS0", Kind::device, "/dev/ttyS0", ""},
        {"/tmp/links/ttyGMP", Kind::device, "/tmp/links/ttyGMP", ""},
        {"COM3", Kind::device, "COM3", ""},
        {"C:\\ports\\x", Kind::device, "C:\\ports\\x", ""},
        {"tcp:127.0.0.1:5000", Kind::tcp, "127.0.0.1", "5000"},
        {"tcp:go.example.org:65535", Kind::tcp, "go.example.org", "65535"},
        {"tcp:[::1]:5000", Kind::tcp, "::1", "5000"},
        {"listen:5000", Kind::listen, "127.0.0.1", "5000"},
        {"listen:0.0.0.0:5000", Kind::listen, "0.0.0.0", "5000"},
        {"exec:/usr/games/gnugo --mode gmp", Kind::exec, "/usr/games/gnugo --mode gmp", ""},
        {"exec:  gnugo", Kind::exec, "gnugo", ""},
        {"gtp:katago gtp -model m.bin.gz", Kind::gtp, "katago gtp -model m.bin.gz", ""},
        {"gtp: gnugo --mode gtp", Kind::gtp, "gnugo --mode gtp", ""},
    };
    for (const auto& c : cases) {
        LineSpec line_spec;
        std::string error;
        ASSERT_TRUE(dazido::parse_line_spec(c.text, line_spec, error)) << c.text << ": " << error;
        EXPECT_EQ(line_spec.kind, c.kind) << c.text;
        // Picks the field that holds the first part: path for devices, command for exec and gtp,
        // and host for tcp and listen. The "[::1]" row shows that brackets are stripped from an
        // IPv6 host.
        std::string first = c.kind == Kind::device                        ? line_spec.path
                            : c.kind == Kind::exec || c.kind == Kind::gtp ? line_spec.command
                                                                          : line_spec.host;
        EXPECT_EQ(first, c.first) << c.text;
        // Service is compared for every kind, so device, exec and gtp forms must leave it empty.
        EXPECT_EQ(line_spec.service, c.second) << c.text;
    }
}

// Each text must fail, and its error must contain the reason as a substring, so rewording a parser
// message breaks this test. The rows show that a named service ("http"), 0 and 65536 all report
// the port range, that an empty host reports the tcp form, and that a command of only blanks or a
// tab counts as missing.
TEST(LineSpec, RefusesMistakesWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"udp:1.2.3.4:5", "unknown line type"},
        {"tcp:5000", "tcp:HOST:PORT"},
        {"tcp::5000", "tcp:HOST:PORT"},
        {"tcp:localhost:", "1..65535"},
        {"tcp:localhost:http", "1..65535"},
        {"tcp:localhost:0", "1..65535"},
        {"tcp:localhost:65536", "1..65535"},
        {"listen:", "1..65535"},
        {"listen:host:x", "1..65535"},
        {"exec:", "exec:COMMAND"},
        {"exec:   ", "exec:COMMAND"},
        {"gtp:", "gtp:COMMAND"},
        {"gtp: \t", "gtp:COMMAND"},
        {"gmp:gnugo", "unknown line type"},
    };
    for (const auto& c : cases) {
        LineSpec line_spec;
        std::string error;
        // EXPECT rather than ASSERT lets every case run even after one fails.
        EXPECT_FALSE(dazido::parse_line_spec(c.text, line_spec, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

// What newgame tells once it has waited a second: the listening line while
// nobody has connected, then what every line waits for; the port opened by
// default is named with its device.
TEST(LineSpec, NamesWhatNewgameWaitsFor) {
    // An empty listening text means listen_notice returns "" for lines that do not listen. Only
    // the "/dev/ttyS0" row sets default_line, and only its message names DAZIDO_PORT1.
    struct Case {
        const char* text;
        bool default_line;
        const char* listening;
        const char* waiting;
    } cases[] = {
        {"listen:5001", false, "listening on 127.0.0.1:5001 for a peer",
         "waiting for the peer on 127.0.0.1:5001"},
        {"listen:0.0.0.0:5001", false, "listening on 0.0.0.0:5001 for a peer",
         "waiting for the peer on 0.0.0.0:5001"},
        {"tcp:go.example.org:5001", false, "", "waiting for the peer at go.example.org:5001"},
        {"/dev/ttyS0", true, "",
         "port 1 is /dev/ttyS0 (DAZIDO_PORT1 is not set): waiting for a peer there"},
        {"/dev/ttyUSB0", false, "", "waiting for a peer on /dev/ttyUSB0"},
        {"exec:gnugo --mode gmp", false, "",
         "waiting for the program on port 1 (exec:gnugo --mode gmp)"},
    };
    for (const auto& c : cases) {
        LineSpec line_spec;
        std::string error;
        // ASSERT stops the test before notices are built from a spec that failed to parse.
        ASSERT_TRUE(dazido::parse_line_spec(c.text, line_spec, error)) << c.text << ": " << error;
        EXPECT_EQ(dazido::listen_notice(line_spec), c.listening) << c.text;
        // Port number 1 is passed for every row, which is why "port 1" appears in the texts that
        // name a port.
        EXPECT_EQ(dazido::wait_notice(line_spec, 1, c.default_line), c.waiting) << c.text;
    }
}

}  // namespace
