# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64), with
# the posix thread model: the one whose C++ runtime has std::thread and std::mutex, which
# Qt 5.15 needs and was built with (scripts/qt-windows.sh).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<Qt for Windows>
# scripts/build-windows.sh does all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${triplet}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${triplet}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triplet}-windres windres REQUIRED)
# CMake guesses binutils from the compiler's name, which "-posix" ends here.
find_program(CMAKE_STRIP NAMES ${triplet}-strip REQUIRED)

# Libraries and packages only from the Windows side: mingw-w64's own, and Qt for Windows
# where CMAKE_PREFIX_PATH names it (the host's Qt must never be taken).
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
