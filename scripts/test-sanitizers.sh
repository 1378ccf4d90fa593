#!/usr/bin/env bash
# Builds the engine, the file layer, the diff, the run and the command line
# with their tests (no window) under AddressSanitizer and
# UndefinedBehaviorSanitizer with clang into build-asan/, and runs those test
# programs there.
# Any finding fails: UBSan does not recover, LeakSanitizer is on. The tests
# run several times slower than in build/ (the slowest about 150 s), so each
# may take up to 900 s here.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fno-omit-frame-pointer" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DCLEFTWISE_BUILD_WINDOW=OFF -DCLEFTWISE_BUILD_BENCH=OFF -DCLEFTWISE_BUILD_TESTS=ON \
  -DCLEFTWISE_TEST_TIMEOUT=900
cmake --build build-asan -j"$(nproc)" --target engine_tests files_tests diff_tests \
  run_tests cli_tests

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1
# EngineCost.* is left out: it counts the engine's work on large inputs, which
# the sanitizers do not change, and takes about 300 s under ASan; the same
# input shapes go through the engine here, in smaller chunks, in TransformShapes.
(cd build-asan && ctest --output-on-failure -j"$(nproc)" \
  -L '^(engine_tests|files_tests|diff_tests|run_tests|cli_tests)$' -E '^EngineCost\.')
