// SPDX-License-Identifier: MIT
#include "fake_library.h"

// The single script and call counter that every fake reads; install_fake_library resets it, so
// tests set results and hooks after installing.
FakeLibrary fake;

namespace {

std::int32_t fake_initcom(std::int32_t port) {
    memory.log.push_back("initcom " + std::to_string(port));
    return fake.initcom_result;
}

std::int32_t fake_closecom() {
    memory.log.push_back("closecom");
    return 0;
}

std::int32_t fake_sendxy(std::int32_t sx, std::int32_t sy) {
    memory.log.push_back("sendxy " + std::to_string(sx) + " " + std::to_string(sy));
    // Calls beyond sendxy_results succeed with 1; results {0} fail the first send and let every
    // later one through.
    std::size_t call = static_cast<std::size_t>(fake.sendxy_calls++);
    return call < fake.sendxy_results.size() ? fake.sendxy_results[call] : 1;
}

std::int32_t fake_receivexy(std::int32_t* rx, std::int32_t* ry) {
    std::size_t call = static_cast<std::size_t>(fake.receive_calls++);
    // The hook receives the count after the increment, so the first call passes 1, matching
    // press_at_receive's n.
    if (fake.on_receive) fake.on_receive(fake.receive_calls);
    // Past the end of the scripted list, each call reports no move.
    FakeLibrary::Receive r = call < fake.receives.size() ? fake.receives[call] : nothing();
    if (!r.has_move) {
        memory.log.push_back("receivexy 0");
        return 0;
    }
    memory.log.push_back("receivexy " + std::to_string(r.move_x) + " " + std::to_string(r.move_y));
    // A move with writes false still returns 1 but leaves the caller's x and y unchanged.
    if (r.writes) {
        *rx = r.move_x;
        *ry = r.move_y;
    }
    return 1;
}

std::int32_t fake_newgame(std::int32_t colour) {
    memory.log.push_back("newgame " + std::to_string(colour));
    return fake.newgame_result;
}

template <typename Function>
platform::LibraryFunction as_library_function(Function function) {
    return reinterpret_cast<platform::LibraryFunction>(function);
}

}  // namespace

void install_fake_library(const std::vector<std::string>& missing) {
    fake = FakeLibrary{};
    std::map<std::string, platform::LibraryFunction> symbols = {
        {"initcom", as_library_function(fake_initcom)},
        {"closecom", as_library_function(fake_closecom)},
        {"sendxy", as_library_function(fake_sendxy)},
        {"receivexy", as_library_function(fake_receivexy)},
        {"newgame", as_library_function(fake_newgame)},
    };
    // Erased names are absent from the export map, so looking them up fails.
    for (const std::string& name : missing) symbols.erase(name);
    memory.libraries["dazido"] = symbols;
}
