// SPDX-License-Identifier: MIT
// A fixture for tests of the real program in a pseudo-terminal against the
// stand-in library: a fresh folder per test (the program's working folder and
// the stand-in's call log), options naming a stand-in variant, and the log.
//
// The including test target defines GOCOMTEST_BIN (the program) and
// STANDIN_ROOT (the folder holding one folder per stand-in variant).
#ifndef GOCOMTEST_TESTS_PROGRAM_FIXTURE_H
#define GOCOMTEST_TESTS_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "vocabulary.h"  // answer, start_game, case_name, the dialogue

class ProgramFixture : public ::testing::Test {
  protected:
    const std::string program = GOCOMTEST_BIN;
    const std::string standins = STANDIN_ROOT;

    void SetUp() override {
        dir_ = make_temp_dir("program");
        ASSERT_FALSE(dir_.empty());
        log_ = dir_ + "/calls.log";
    }

    // The program, started in the test's folder with the stand-in `variant`
    // ("full", "no_initcom", "no_newgame", "camel") and the given settings.
    PtyOptions options(const std::string& variant, std::vector<std::string> env = {}) const {
        PtyOptions o;
        o.argv = {program};
        o.env = std::move(env);
        o.env.push_back("LD_LIBRARY_PATH=" + standins + "/" + variant);
        o.env.push_back("STANDIN_LOG=" + log_);
        o.cwd = dir_;
        return o;
    }

    // The stand-in's call log, one entry per line.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(log_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    bool called(const std::string& call) const {
        std::vector<std::string> all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    std::string dir_;
    std::string log_;
};

#endif
