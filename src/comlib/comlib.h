// SPDX-License-Identifier: MIT
// The communication library binding: loads the library by its bare name,
// binds its five entry points, and unloads it again.
#ifndef GOCOMTEST_COMLIB_H
#define GOCOMTEST_COMLIB_H

#include "dazido.h"
#include "platform/platform.h"

// The five entry points, typed by the library's own header (its one
// statement of their signatures and calling convention); the program links
// nothing of the library and binds them at run time. Every result counts
// only as zero or non-zero.
using InitcomFunction = decltype(&initcom);
using ClosecomFunction = decltype(&closecom);
using SendxyFunction = decltype(&sendxy);
using ReceivexyFunction = decltype(&receivexy);
using NewgameFunction = decltype(&newgame);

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
