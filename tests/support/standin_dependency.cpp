// SPDX-License-Identifier: MIT
// A library that the stand-in variant "newgame_in_dependency" depends on: it
// exports newgame, which that stand-in lacks. The program must not take an
// entry point from here; if it did, the call shows in the log.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int newgame(int colour) {
    if (const char* path = std::getenv("STANDIN_LOG")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "newgame %d in the dependency\n", colour);
            std::fclose(file);
        }
    }
    return 1;
}
