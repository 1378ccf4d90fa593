#!/usr/bin/env bash
# Times cleftwise-cli on the 2000-file corpora of bench/gen_corpus.py with
# --jobs 1 and with more jobs, and prints the speed-up of each over --jobs 1
# (median of the runs; outputs checked equal to those of --jobs 1).
#
# Usage: bench/jobs_bench.sh [--runs N] [--jobs "2 4"] [--corpus DIR] [PATH/TO/cleftwise-cli]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli="$here/../build/bin/cleftwise-cli"
corpus="$here/corpus"
runs=7
jobs_list="2"
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --jobs) jobs_list=$2; shift 2 ;;
        --corpus) corpus=$2; shift 2 ;;
        -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) cli=$1; shift ;;
    esac
done
[ -x "$cli" ] || { echo "jobs_bench.sh: no cleftwise-cli at $cli" >&2; exit 2; }
if [ ! -d "$corpus/many" ] || [ ! -d "$corpus/manyrand" ]; then
    python3 "$here/gen_corpus.py" "$corpus"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# median_ms OUT JOBS FILE...: median wall time of the runs, in ms.
median_ms() {
    local out=$1 jobs=$2; shift 2
    local times=() t0 t1
    for _ in $(seq "$runs"); do
        rm -rf "$out"; mkdir -p "$out"
        t0=$(date +%s%N)
        "$cli" --start '<removeme>' --end '</removeme>' --out "$out" --jobs "$jobs" --quiet \
            -- "$@" >/dev/null 2>"$work/stderr" || [ $? = 1 ]
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'
}

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs (median)"
printf '%-40s %8s' "corpus" "jobs 1"
for j in $jobs_list; do printf ' %8s %8s' "jobs $j" "speed-up"; done
echo
for kind in many:f manyrand:r; do
    dir=${kind%%:*} prefix=${kind##*:}
    mapfile -t files < <(find "$corpus/$dir" -maxdepth 1 -name "$prefix*.txt" | sort)
    one=$(median_ms "$work/one" 1 "${files[@]}")
    printf '%-40s %8s' "$dir (${#files[@]} files)" "$one ms"
    for j in $jobs_list; do
        t=$(median_ms "$work/j$j" "$j" "${files[@]}")
        diff -r "$work/one" "$work/j$j" >/dev/null || { echo; echo "outputs differ with --jobs $j" >&2; exit 1; }
        printf ' %8s %8s' "$t ms" "$(awk -v a="$one" -v b="$t" 'BEGIN { printf "%.2fx", a / b }')"
    done
    echo
done
