# Cross-compiles the command line and its tests for 64-bit Windows with
# MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), and runs the Windows test
# programs under Wine when wine64 is installed.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CLEFTWISE_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: std::thread and std::mutex, which the parallel run needs.
find_program(CMAKE_CXX_COMPILER NAMES ${CLEFTWISE_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${CLEFTWISE_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_RC_COMPILER NAMES ${CLEFTWISE_MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CLEFTWISE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the C++ runtime and winpthread included: the .exe
# files run under Wine or on a Windows machine without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(CLEFTWISE_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(CLEFTWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CLEFTWISE_WINE})
endif()
