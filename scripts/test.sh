#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build
./scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
