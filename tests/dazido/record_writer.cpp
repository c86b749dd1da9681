// SPDX-License-Identifier: MIT
// Writes a game record of two moves into the file named by its argument, as
// the library does during a game; record_durability_test.cpp watches its
// system calls. Exit status 0 when every write succeeded.
#include <cstdio>
#include <string>

#include "game_record.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_writer FILE\n");
        return 2;
    }
    dazido::GameRecord record;
    std::string error;
    if (!record.start(argv[1], 19, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    record.add(dazido::Stone::black, 4, 4);
    record.add(dazido::Stone::white, 16, 16);
    const std::string failure = record.take_failure();
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    return failure.empty() ? 0 : 1;
}
