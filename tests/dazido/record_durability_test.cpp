// SPDX-License-Identifier: MIT
// The game record survives a power cut only if each new copy reaches the
// disk before it is renamed over the old one: a rename that lands first can
// leave the name pointing at a file whose bytes never arrived. The content
// is right either way, so the order is read from the system calls, traced
// by strace while a helper writes a record of two moves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "os.h"

namespace {

bool strace_present() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// One traced call: "fsync" (or fdatasync) of the file `from`, or "rename"
// of `from` to `to`.
struct Call {
    std::string kind;
    std::string from;
    std::string to;
};

// The flushes and renames in strace's log (run with -y, so a descriptor is
// followed by its path in angle brackets), in the order they were made.
std::vector<Call> calls_in(const std::string& log_path) {
    static const std::regex flush(R"re(^(?:\d+ +)?f(?:data)?sync\(\d+<([^>]*)>\) += 0)re");
    static const std::regex rename(
        R"re(^(?:\d+ +)?rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)".*\) += 0)re");
    std::vector<Call> calls;
    std::ifstream log(log_path);
    std::smatch m;
    for (std::string line; std::getline(log, line);) {
        if (std::regex_search(line, m, flush))
            calls.push_back({"fsync", m[1], ""});
        else if (std::regex_search(line, m, rename))
            calls.push_back({"rename", m[1], m[2]});
    }
    return calls;
}

TEST(GameRecordDurability, EachCopyReachesTheDiskBeforeItIsRenamedOverTheRecord) {
    if (!strace_present())
        GTEST_SKIP() << "strace is not installed: the flush-then-rename order "
                        "of the game record is not checked";
    const std::string made = test_os::make_temp_dir("record-durability");
    ASSERT_FALSE(made.empty());
    // The path strace shows for a descriptor has its links resolved.
    char* resolved = ::realpath(made.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string dir = resolved;
    std::free(resolved);
    const std::string record = dir + "/game.sgf";
    const std::string log = dir + "/strace.log";
    const std::string command =
        // LeakSanitizer's own tracing of the process cannot work under strace.
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e "
        "trace=fsync,fdatasync,rename,renameat,renameat2 "
        "-o '" +
        log + "' '" RECORD_WRITER "' '" + record + "' 2>'" + dir + "/strace.err'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && calls_in(log).empty()) {
        std::ifstream err(dir + "/strace.err");
        std::string why;
        std::getline(err, why);
        GTEST_SKIP() << "strace cannot trace here (" << why << "): the order is not checked";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    // Three copies (the empty game, then one per move), each flushed after
    // its last byte and before its rename; nothing renamed that was not.
    const std::vector<Call> calls = calls_in(log);
    int renames = 0;
    std::string flushed;  // the file flushed since the last rename
    for (const Call& call : calls) {
        if (call.kind == "fsync") {
            flushed = call.from;
            continue;
        }
        SCOPED_TRACE("rename of " + call.from);
        EXPECT_EQ(call.to, record);
        EXPECT_EQ(flushed, call.from) << "renamed over the record before it reached the disk";
        flushed.clear();
        ++renames;
    }
    EXPECT_EQ(renames, 3);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
