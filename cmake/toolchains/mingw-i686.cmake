# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows: the program and dazido.dll as shipped.
#   cmake --preset win32 && cmake --build --preset win32
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# DLL exports come from a .def file with plain names (initcom); the __stdcall
# functions behind them are decorated (_initcom@4). This lets ld bind the one
# to the other without a warning for each.
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
