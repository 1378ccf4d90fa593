#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test with ctest.
# Then, when MinGW-w64 and Wine are there, cross-builds the command line and
# its tests for Windows into build-win/ and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build
./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600)

if command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
  { command -v wine >/dev/null || command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; }; then
  ./scripts/build-win.sh
  # Console programs need no display. The build runs every Windows program as
  # "WINEPREFIX=build-win/wine WINEDEBUG=-all wine ...": the first one to start
  # makes the prefix (about 10 s), and Wine lets the others wait for it.
  (cd build-win && ctest --output-on-failure -j"$(nproc)" --timeout 600)
else
  echo "test.sh: no MinGW-w64 or Wine here, the Windows build is left out"
fi
