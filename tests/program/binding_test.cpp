// SPDX-License-Identifier: MIT
// Loading the communication library: the lookups, their order, and the
// library unloaded again when an entry point is missing.
#include <string>
#include <vector>

#include "fake_library.h"
#include "logic_fixture.h"

namespace {

using Binding = LogicTest;

std::vector<std::string> library_calls() {
    std::vector<std::string> calls;
    for (const std::string& entry : memory.log)
        if (entry.rfind("library_", 0) == 0) calls.push_back(entry);
    return calls;
}

TEST_F(Binding, AllFiveFoundInOrder) {
    install_fake_library();
    EXPECT_EQ(load_comm_library(), loaded);
    EXPECT_EQ(library_calls(),
              (std::vector<std::string>{"library_load dazido", "library_symbol initcom",
                                        "library_symbol closecom", "library_symbol sendxy",
                                        "library_symbol receivexy", "library_symbol newgame"}));
    EXPECT_NE(comm.initcom, nullptr);
    EXPECT_NE(comm.newgame, nullptr);
    unload_comm_library();
    EXPECT_EQ(comm.module, nullptr);
    EXPECT_EQ(comm.initcom, nullptr);
    EXPECT_EQ(memory.loaded_count, 0);
}

TEST_F(Binding, NoLibrary) {
    EXPECT_EQ(load_comm_library(), library_missing);
    EXPECT_EQ(library_calls(), (std::vector<std::string>{"library_load dazido"}));
    EXPECT_EQ(comm.module, nullptr);
}

// A missing entry point stops the lookups at that name; the library is then
// unloaded and the record emptied. A name in another letter case is a
// different name.
TEST_F(Binding, AMissingNameStopsTheLookupsThereAndUnloads) {
    struct Case {
        const char* missing;
        const char* also_exported;  // under another name, the missing one's code
        std::vector<std::string> lookups;
    } cases[] = {
        {"initcom", "", {"initcom"}},
        {"closecom", "", {"initcom", "closecom"}},
        {"sendxy", "", {"initcom", "closecom", "sendxy"}},
        {"receivexy", "", {"initcom", "closecom", "sendxy", "receivexy"}},
        {"newgame", "", {"initcom", "closecom", "sendxy", "receivexy", "newgame"}},
        {"initcom", "InitCom", {"initcom"}},
        {"newgame", "NEWGAME", {"initcom", "closecom", "sendxy", "receivexy", "newgame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.missing) + (*c.also_exported ? " as " : "") + c.also_exported);
        memory = MemoryPlatform{};
        comm = CommLibrary{};
        install_fake_library();
        auto& exports = memory.libraries["dazido"];
        if (*c.also_exported) exports[c.also_exported] = exports[c.missing];
        exports.erase(c.missing);
        EXPECT_EQ(load_comm_library(), entry_missing);
        std::vector<std::string> expected{"library_load dazido"};
        for (const std::string& name : c.lookups) expected.push_back("library_symbol " + name);
        expected.push_back("library_unload");
        EXPECT_EQ(library_calls(), expected);
        EXPECT_EQ(comm.module, nullptr);
        EXPECT_EQ(comm.initcom, nullptr);
        EXPECT_EQ(comm.closecom, nullptr);
        EXPECT_EQ(comm.newgame, nullptr);
        EXPECT_EQ(memory.loaded_count, 0);
    }
}

}  // namespace
