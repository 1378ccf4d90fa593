#!/usr/bin/env bash
# Folder scan against find: builds a tree of 100,000 files in 10,000 folders
# in a temporary folder, then times the scan and collection of a dropped
# folder (cleftwise-scan-bench) and `find DIR -type f | wc -l`, each as a whole
# process, RUNS times in turn (warm cache), and prints the median wall times
# and their ratio.
#
#   bench/scan_bench.sh [BUILD_DIR] [RUNS]     (default: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
bench="$build/bin/cleftwise-scan-bench"
if [ ! -x "$bench" ]; then
  echo "missing $bench: configure with -DCLEFTWISE_BUILD_BENCH=ON and build the target cleftwise-scan-bench first" >&2
  exit 2
fi

tree=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-scan-bench.XXXXXX")
trap 'rm -rf "$tree" "$tree.out"' EXIT

# 100 top folders with 99 subfolders each: 10,000 folders below the start,
# 10 files in each (100,000 files).
echo "building the tree in $tree ..."
(
  cd "$tree"
  printf 't%02d\n' {0..99} | xargs mkdir
  for t in $(seq -w 0 99); do printf "t$t/s%02d\n" {0..98}; done | xargs mkdir
  for t in $(seq -w 0 99); do
    printf '%s\n' "t$t"/f{0..9}.txt
    for s in $(seq -w 0 98); do printf '%s\n' "t$t/s$s"/f{0..9}.txt; done
  done | xargs touch
)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Wall time of one command, in seconds.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$tree.out"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | awk '{ printf "%.4f\n", $1 }'
}
find_files() { find "$tree" -type f | wc -l; }

# One untimed run of each first, so that both start from a warm cache.
wall "$bench" "$tree" 1 >/dev/null
wall find_files >/dev/null

scan_times=""
find_times=""
for _ in $(seq "$runs"); do
  scan_times+=$(wall "$bench" "$tree" 1)$'\n'
  counts=$(awk '{ print $2 " folders, " $3 " files" }' "$tree.out")
  find_times+=$(wall find_files)$'\n'
  n=$(cat "$tree.out")
done
rm -f "$tree.out"
scan_median=$(printf '%s' "$scan_times" | median)
find_median=$(printf '%s' "$find_times" | median)

echo "scan + collection: $counts"
echo "find -type f:      $n files"
echo "scan runs (s): $(printf '%s' "$scan_times" | tr '\n' ' ')"
echo "find runs (s): $(printf '%s' "$find_times" | tr '\n' ' ')"
printf 'median of %d runs: scan %.3f s, find %.3f s, ratio %.2f\n' "$runs" "$scan_median" \
  "$find_median" "$(echo "$scan_median / $find_median" | bc -l)"
