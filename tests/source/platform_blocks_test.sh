#!/usr/bin/env bash
# scripts/check-platform-blocks.sh passes the sources, and tells a platform
# switch of 31 lines from one of 30 (nested switches and other #if blocks
# counted right).
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A platform switch of n lines in all, with a nested #if inside.
block() {
  echo '#ifndef _WIN32'
  echo '#if defined(O_TMPFILE)'
  echo '#endif'
  for ((i = 4; i < $1; i++)); do echo "int line$i;"; done
  echo '#endif'
}
{ echo '#ifdef SIGPIPE'; for i in $(seq 40); do echo "int other$i;"; done; echo '#endif'; } >"$work/other.cpp"
block 30 >"$work/thirty.cpp"
block 31 >"$work/thirty_one.cpp"

"$check"
"$check" "$work/other.cpp" "$work/thirty.cpp"
if out="$("$check" "$work/thirty.cpp" "$work/thirty_one.cpp")"; then
  echo "a block of 31 lines passed"
  exit 1
fi
expected="$work/thirty_one.cpp:1: a platform block of 31 lines (at most 30)"
if [ "$out" != "$expected" ]; then
  printf 'expected: %s\ngot:      %s\n' "$expected" "$out"
  exit 1
fi
echo "platform blocks: ok"
