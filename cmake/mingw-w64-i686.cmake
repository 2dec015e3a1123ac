# Cross-building for 32-bit Windows on Debian with mingw-w64's posix thread model (the win32
# model has no std::mutex or std::thread). The programs it builds run on 32- and 64-bit
# Windows alike, and here under Wine's 32-bit side (wine32, also inside a 64-bit prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and test discovery at build time, run under Wine's 32-bit loader.
find_program(VANTREL_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(VANTREL_WINE32)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE32})
endif()

# Doubles computed as doubles: SSE2 arithmetic (every PC that runs Windows 7 has it) instead of
# the x87 unit's extended precision, which rounds twice: the number reader read "704.274203"
# one unit off.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
