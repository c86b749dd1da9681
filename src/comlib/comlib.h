// The communication library binding: loads the library by its bare name,
// binds its five entry points, and unloads it again.
#ifndef GOCOMTEST_COMLIB_H
#define GOCOMTEST_COMLIB_H

#include <cstdint>

#include "platform/platform.h"

// The five entry points. Every result counts only as zero or non-zero.
using InitcomFunction = std::int32_t(PLATFORM_LIBCALL*)(std::int32_t port);
using ClosecomFunction = std::int32_t(PLATFORM_LIBCALL*)();
using SendxyFunction = std::int32_t(PLATFORM_LIBCALL*)(std::int32_t x, std::int32_t y);
using ReceivexyFunction = std::int32_t(PLATFORM_LIBCALL*)(std::int32_t* x, std::int32_t* y);
using NewgameFunction = std::int32_t(PLATFORM_LIBCALL*)(std::int32_t colour);

// The binding record: the library's handle and its entry points. Empty
// (all null) while nothing is loaded.
struct CommLibrary {
    platform::LibraryHandle module;
    InitcomFunction initcom;
    ClosecomFunction closecom;
    SendxyFunction sendxy;
    ReceivexyFunction receivexy;
    NewgameFunction newgame;
};

enum CommLoadResult { loaded, library_missing, entry_missing };

extern CommLibrary comm;

// Loads "dazido" and binds initcom, closecom, sendxy, receivexy, newgame in
// that order. At the first name not found the library is unloaded again and
// the record left empty (entry_missing); library_missing binds nothing.
CommLoadResult load_comm_library();

// Unloads the library and empties the record; the platform's result is not
// looked at.
void unload_comm_library();

#endif
