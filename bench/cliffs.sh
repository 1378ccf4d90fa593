#!/usr/bin/env bash
# The inputs of a few KiB whose work once grew far faster than their input
# and output (the rows of the cost guard that grow or toggle), each run once
# through cleftwise-cli from stdin to stdout under /usr/bin/time: CPU
# seconds (user + sys) and peak memory. The targets: under 1 s of CPU and
# under 100 MB each.
#
#   bench/cliffs.sh [CLI]     (CLI: build/bin/cleftwise-cli unless given)
#
# Each input is written by this script (Python 3) into a temporary folder;
# the output is counted, not kept.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/bin/cleftwise-cli}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'PY'
import sys
from pathlib import Path
d = Path(sys.argv[1])
cases = {
    "C1": b"<>" * 1000,
    "C2": b"\r\r\n" + b"\r\n" * 800,
    "C4": b"\r\n" * 1600,
    "C5": b"<!--\r\n--> " * 4000 + b"<!--<!--\r\n--> " * 2000,
    "C6": (b"**b**value text" + b"*" * 130 + b"b" + b"*" * 18 + b"\r\n") * 75,
    "A400": (b"\r\r\n\n" + b" " * 38 + b"\r\n" + b" " * 38) * 400,
}
for name, data in cases.items():
    (d / name).write_bytes(data)
PY

cr=$'\r'
lf=$'\n'
run() {
  local name="$1"
  shift
  local bytes
  bytes=$(wc -c < "$dir/$name")
  /usr/bin/time -f "%U %S %M" -o "$dir/time" "$cli" "$@" < "$dir/$name" > "$dir/out" || true
  read -r user sys kib < "$dir/time"
  printf '%-5s %7d B in %9d B out  CPU %6.2f s  peak %6.1f MB\n' "$name" "$bytes" \
    "$(wc -c < "$dir/out")" "$(echo "$user + $sys" | bc)" "$(echo "scale=1; $kib / 1024" | bc)"
}
run C1 --start '<' --end '>' --replace '<>'
run C2 --start "$cr" --end "$lf" --replace "$cr" --remove-markers --line-break
run C4 --start "$cr$lf" --end "$cr$lf" --replace "$lf" --line-break
run C5 --start '<!--' --end='-->' --line-break
run C6 --start '**' --end '**' --line-break
run A400 --start "$cr" --end "$lf" --replace "$cr$cr" --line-break
