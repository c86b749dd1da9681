// SPDX-License-Identifier: MIT
// The game record is replaced whole after every move, never truncated: a
// write that fails midway (a full disk, here a file-size limit) leaves the
// last complete record in place and is reported once.
#include "game_record.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os.h"

namespace {

using dazido::GameRecord;
using dazido::Stone;

std::string read_all(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Files may grow to `bytes` at most while it lives (as on a full disk: the
// write that goes past fails with EFBIG; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST(GameRecord, AFailedRewriteKeepsTheLastCompleteRecordAndSaysSoOnce) {
    const std::string dir = test_os::make_temp_dir("record-full");
    const std::string path = dir + "/game.sgf";
    GameRecord record;
    std::string error;
    ASSERT_TRUE(record.start(path, 19, error)) << error;
    record.add(Stone::black, 4, 4);
    record.add(Stone::white, 16, 16);
    const std::string complete = read_all(path);
    ASSERT_EQ(complete, record.text());
    {
        // Room for the record so far, not for one move more.
        FileSizeLimit limit(complete.size() + 3);
        record.add(Stone::black, 4, 16);
        record.add(Stone::white, 16, 4);
    }
    EXPECT_EQ(read_all(path), complete);  // the old record, whole
    const std::string failure = record.take_failure();
    EXPECT_EQ(failure.rfind("DAZIDO_SGF: " + path + ": ", 0), 0u) << failure;
    EXPECT_NE(failure.find("last complete state"), std::string::npos) << failure;
    EXPECT_EQ(record.take_failure(), "");                            // said once
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"game.sgf"});  // no temporary left

    // With room again, the next move brings the file up to date.
    record.add(Stone::black, 10, 10);
    EXPECT_EQ(read_all(path), record.text());
    EXPECT_NE(read_all(path).find(";B[dd];W[pp];B[jj])"), std::string::npos) << read_all(path);
    EXPECT_EQ(record.take_failure(), "");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"game.sgf"});
}

TEST(GameRecord, AFolderThatWentAwayIsReportedOnceAndStopsNothing) {
    const std::string dir = test_os::make_temp_dir("record-gone");
    const std::string path = dir + "/game.sgf";
    GameRecord record;
    std::string error;
    ASSERT_TRUE(record.start(path, 9, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(::rmdir(dir.c_str()), 0);
    for (int i = 1; i <= 3; ++i) record.add(Stone::black, i, i);
    const std::string failure = record.take_failure();
    EXPECT_NE(failure.find("No such file or directory"), std::string::npos) << failure;
    EXPECT_EQ(record.take_failure(), "");
    EXPECT_NE(record.text().find(";B[ai];B[bh];B[cg])"), std::string::npos) << record.text();
}

}  // namespace
