#!/usr/bin/env bash
# Cross-builds the command line (build-win/bin/cleftwise-cli.exe) and its tests
# for 64-bit Windows with MinGW-w64, from scratch. The window needs Qt for
# Windows and is built on Windows itself (see README.md, "Windows").
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
rm -rf build-win
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@"
cmake --build build-win -j"$(nproc)"
