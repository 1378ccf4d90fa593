#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into build-fuzz/ and
# runs each for FUZZ_SECONDS seconds (60 unless set; WORK_FUZZ_SECONDS for
# the second, the same unless set):
# - engine_fuzz, the engine against the plain reference reading on arbitrary
#   bytes and options, from the seeds in tests/fuzz/seeds/;
# - engine_work_fuzz, the engine's counted work against 24 times its input,
#   output and pieces, from the seeds in tests/fuzz/work_seeds/.
# A difference from the reference, work past the bound, a crash or a
# sanitizer finding stops it and fails; the input is left in build-fuzz/
# (crash-*), and build-fuzz/bin/engine_fuzz FILE (or engine_work_fuzz) runs
# it again.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

seconds="${FUZZ_SECONDS:-60}"
work_seconds="${WORK_FUZZ_SECONDS:-$seconds}"
# Every library is instrumented for libFuzzer's coverage and for the
# sanitizers; UBSan stops at its first finding.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCLEFTWISE_BUILD_FUZZ=ON \
  -DCLEFTWISE_BUILD_WINDOW=OFF -DCLEFTWISE_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags"
cmake --build build-fuzz -j"$(nproc)" --target engine_fuzz engine_work_fuzz

# New inputs go to build-fuzz/corpus and build-fuzz/work_corpus; the
# committed seeds are only read.
mkdir -p build-fuzz/corpus build-fuzz/work_corpus
export UBSAN_OPTIONS=print_stacktrace=1
build-fuzz/bin/engine_fuzz -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/seeds
build-fuzz/bin/engine_work_fuzz -max_total_time="$work_seconds" -timeout=30 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/work- build-fuzz/work_corpus tests/fuzz/work_seeds
