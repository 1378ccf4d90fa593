#!/usr/bin/env bash
# Configures and builds Cleftwise into build/ (installing what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The benchmarks are built too when Google Benchmark is installed (install-deps.sh
# installs it), so that they keep compiling; pass -DCLEFTWISE_BUILD_BENCH=OFF to skip them.
bench=OFF
if dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed'; then
  bench=ON
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DCLEFTWISE_BUILD_BENCH="$bench" "$@"
cmake --build build -j"$(nproc)"
