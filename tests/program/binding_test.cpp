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

TEST_F(Binding, MissingInitcomStopsTheLookupsAndUnloads) {
    install_fake_library({"initcom"});
    EXPECT_EQ(load_comm_library(), entry_missing);
    EXPECT_EQ(library_calls(),
              (std::vector<std::string>{"library_load dazido", "library_symbol initcom",
                                        "library_unload"}));
    EXPECT_EQ(comm.module, nullptr);
    EXPECT_EQ(comm.initcom, nullptr);
    EXPECT_EQ(memory.loaded_count, 0);
}

TEST_F(Binding, MissingNewgameOnlyUnloadsAfterFiveLookups) {
    install_fake_library({"newgame"});
    EXPECT_EQ(load_comm_library(), entry_missing);
    EXPECT_EQ(library_calls().size(), 7u);
    EXPECT_EQ(library_calls().back(), "library_unload");
    EXPECT_EQ(comm.closecom, nullptr);  // the record is empty again
    EXPECT_EQ(memory.loaded_count, 0);
}

TEST_F(Binding, OtherLetterCaseCountsAsMissing) {
    install_fake_library({"initcom"});
    memory.libraries["dazido"]["InitCom"] = memory.libraries["dazido"]["closecom"];
    EXPECT_EQ(load_comm_library(), entry_missing);
}

}  // namespace
