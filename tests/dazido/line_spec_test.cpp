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
    };
    for (const auto& c : cases) {
        LineSpec line_spec;
        std::string error;
        ASSERT_TRUE(dazido::parse_line_spec(c.text, line_spec, error)) << c.text << ": " << error;
        EXPECT_EQ(line_spec.kind, c.kind) << c.text;
        std::string first = c.kind == Kind::device ? line_spec.path
                            : c.kind == Kind::exec ? line_spec.command
                                                   : line_spec.host;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(line_spec.service, c.second) << c.text;
    }
}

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
    };
    for (const auto& c : cases) {
        LineSpec line_spec;
        std::string error;
        EXPECT_FALSE(dazido::parse_line_spec(c.text, line_spec, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

}  // namespace
