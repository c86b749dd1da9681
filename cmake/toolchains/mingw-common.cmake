# SPDX-License-Identifier: MIT
# Shared part of the MinGW-w64 cross toolchains. The including file sets
# MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32) first.
#
# Compilers: the "posix" thread model of Debian's MinGW-w64 GCC, because the
# "win32" one of GCC 12 has no std::thread, std::mutex or
# std::condition_variable. Everything is linked -static, so the programs and
# DLLs need no libgcc, libstdc++ or libwinpthread DLL beside them: only
# KERNEL32.dll, msvcrt.dll and what they import themselves.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)

# Headers and libraries of the target come from the MinGW sysroot only; host
# programs (code generators, scripts) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
