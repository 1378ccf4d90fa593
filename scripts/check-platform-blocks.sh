#!/usr/bin/env bash
# Fails when a platform switch (#if/#ifdef/#ifndef on _WIN32, up to its
# #endif) is longer than 30 lines: where the platforms differ by more, each
# gets a file of its own (name_posix.cpp, name_win.cpp) and the build picks
# one. With no arguments it checks every .cpp and .h file under src/.
set -euo pipefail
max=30
if [ "$#" -eq 0 ]; then
  cd "$(dirname "$0")/.."
  mapfile -t files < <(find src -name '*.cpp' -o -name '*.h' | sort)
  set -- "${files[@]}"
fi
awk -v max="$max" '
FNR == 1 { depth = 0 }
/^[ \t]*#[ \t]*if/ {
  depth++
  platform[depth] = ($0 ~ /_WIN32/)
  start[depth] = FNR
  next
}
/^[ \t]*#[ \t]*endif/ && depth > 0 {
  lines = FNR - start[depth] + 1
  if (platform[depth] && lines > max) {
    printf "%s:%d: a platform block of %d lines (at most %d)\n", FILENAME, start[depth], lines, max
    bad = 1
  }
  depth--
}
END { exit bad }
' "$@"
