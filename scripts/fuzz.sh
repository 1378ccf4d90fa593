#!/usr/bin/env bash
# Builds the libFuzzer target tests/fuzz/engine_fuzz.cpp (the engine against
# the plain reference reading, on arbitrary bytes and options) with clang into
# build-fuzz/ and runs it for FUZZ_SECONDS seconds (60 unless set), starting
# from the seeds in tests/fuzz/seeds/. A difference from the reference, a
# crash or a sanitizer finding stops it and fails; the input is left in
# build-fuzz/ (crash-*), and build-fuzz/bin/engine_fuzz FILE runs it again.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

seconds="${FUZZ_SECONDS:-60}"
# Every library is instrumented for libFuzzer's coverage and for the
# sanitizers; UBSan stops at its first finding.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCLEFTWISE_BUILD_FUZZ=ON \
  -DCLEFTWISE_BUILD_WINDOW=OFF -DCLEFTWISE_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags"
cmake --build build-fuzz -j"$(nproc)" --target engine_fuzz

# New inputs go to build-fuzz/corpus; the committed seeds are only read.
mkdir -p build-fuzz/corpus
export UBSAN_OPTIONS=print_stacktrace=1
build-fuzz/bin/engine_fuzz -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/seeds
