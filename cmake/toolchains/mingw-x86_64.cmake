# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows: the same sources as the 32-bit program, for
# running the Windows tests under a 64-bit Wine (the test machines cannot run
# 32-bit code). x86-64 has one calling convention, so __stdcall is a no-op
# here and names are never decorated.
#   cmake --preset win64 && cmake --build --preset win64
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
