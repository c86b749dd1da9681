// SPDX-License-Identifier: MIT
// Compiled (never run) by check-pe.sh with the i686 compiler: the program
// must call the library's entry points as __stdcall, the convention the DLL
// exports them with. On x86-64 there is one convention, so only a 32-bit
// compile can catch a mismatch.
#include <cstdint>
#include <type_traits>

#include "comlib/comlib.h"

static_assert(std::is_same_v<InitcomFunction, std::int32_t(__stdcall*)(std::int32_t)>);
static_assert(std::is_same_v<ClosecomFunction, std::int32_t(__stdcall*)()>);
static_assert(std::is_same_v<SendxyFunction, std::int32_t(__stdcall*)(std::int32_t, std::int32_t)>);
static_assert(
    std::is_same_v<ReceivexyFunction, std::int32_t(__stdcall*)(std::int32_t*, std::int32_t*)>);
static_assert(std::is_same_v<NewgameFunction, std::int32_t(__stdcall*)(std::int32_t)>);
static_assert(!std::is_same_v<InitcomFunction, std::int32_t (*)(std::int32_t)>,
              "the default (cdecl) convention would pop no arguments");
