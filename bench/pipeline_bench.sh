#!/usr/bin/env bash
# Times cleftwise-cli as pipelines use it, each case against the same work
# given as plain file arguments: median wall time of the runs and the peak
# RSS of cleftwise-cli (/usr/bin/time -v), outputs checked equal.
#
#   1. the 2000 files of manyrand/ as arguments, through --files-from - (one
#      name a line) and through --files-from - -0 (NUL-ended, find -print0);
#   2. a git checkout of 20,000 small files (gen_git_tree.py): its files as
#      arguments and `git ls-files -z | cleftwise-cli ... --files-from - -0`;
#   3. random/prose-64m.txt as a file, as standard input of the filter, and
#      through a pipe into the filter; then a 10 GiB stream (the 64 MiB file
#      over and over, cut by head -c) through the filter, for its peak RSS,
#      and the same 1 GiB as a file and through the filter.
#
# Usage: bench/pipeline_bench.sh [--runs N] [--no-stream] [PATH/TO/cleftwise-cli]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli="$here/../build/bin/cleftwise-cli"
corpus="$here/corpus"
runs=5
stream=1
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --no-stream) stream=0; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) cli=$1; shift ;;
    esac
done
cli=$(realpath "$cli")
[ -x "$cli" ] || { echo "pipeline_bench.sh: no cleftwise-cli at $cli" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "pipeline_bench.sh: needs /usr/bin/time (package time)" >&2; exit 2; }
if [ ! -d "$corpus/manyrand" ] || [ ! -f "$corpus/random/prose-64m.txt" ]; then
    python3 "$here/gen_corpus.py" --only random,manyrand "$corpus"
fi
python3 "$here/gen_git_tree.py" "$corpus/gittree" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
S=(--start '<removeme>' --end '</removeme>')
T=(/usr/bin/time -v -o "$work/time")

# measure NAME FUNCTION [NAME FUNCTION]...: runs each FUNCTION (which writes
# into $work/out) $runs times, the cases taking turns so that a change in the
# machine's load falls on all of them; prints for each the median wall time
# and the largest peak RSS of its runs, and sets median_FUNCTION. The output
# of each case's last run is kept in $work/out-FUNCTION.
measure() {
    local -a names=() fns=()
    while [ $# -gt 0 ]; do names+=("$1"); fns+=("$2"); shift 2; done
    local -A times=() rss=()
    local fn t0 t1 r i
    for _ in $(seq "$runs"); do
        for fn in "${fns[@]}"; do
            rm -rf "$work/out"; mkdir "$work/out"
            t0=$(date +%s%N)
            "$fn" >/dev/null 2>"$work/stderr" || [ $? = 1 ] || { cat "$work/stderr" >&2; exit 1; }
            t1=$(date +%s%N)
            times[$fn]+="$(((t1 - t0) / 1000)) "
            r=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
            [ "$r" -gt "${rss[$fn]:-0}" ] && rss[$fn]=$r
            rm -rf "$work/out-$fn"; mv "$work/out" "$work/out-$fn"
        done
    done
    for i in "${!fns[@]}"; do
        fn=${fns[$i]}
        local sorted median
        sorted=$(tr ' ' '\n' <<<"${times[$fn]}" | sed '/^$/d' | sort -n |
            awk '{ printf "%s%.3f", (NR > 1 ? " " : ""), $1 / 1e6 }')
        median=$(tr ' ' '\n' <<<"${times[$fn]}" | sed '/^$/d' | sort -n |
            awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] / 1e6 }')
        printf '%-44s %8s s  %6.1f MiB  (runs: %s)\n' "${names[$i]}" "$median" \
            "$(awk -v k="${rss[$fn]}" 'BEGIN { print k / 1024 }')" "$sorted"
        eval "median_$fn=$median rss_$fn=${rss[$fn]}"
    done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
same() { diff -r "$work/out-$1" "$work/out-$2" >/dev/null || { echo "outputs differ: $1 $2" >&2; exit 1; }; }

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs (median)"

# --- 1. 2000 files ------------------------------------------------------------
cd "$corpus/manyrand"
mapfile -t many < <(printf '%s\n' r*.txt | sort)
printf '%s\n' "${many[@]}" >"$work/many.lines"
printf '%s\0' "${many[@]}" >"$work/many.nul"
many_args() { "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet -- "${many[@]}"; }
many_lines() { "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet --files-from - <"$work/many.lines"; }
many_nul() { "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet --files-from - -0 <"$work/many.nul"; }
measure "2000 files as arguments" many_args "2000 files, --files-from - (lines)" many_lines \
    "2000 files, --files-from - -0" many_nul
same many_args many_lines
same many_args many_nul
echo "  --files-from - / arguments: $(ratio "$median_many_lines" "$median_many_args");" \
     "-0 / arguments: $(ratio "$median_many_nul" "$median_many_args")"

# --- 2. a git checkout of 20,000 files ---------------------------------------
cd "$corpus/gittree"
mapfile -d '' -t tracked < <(git ls-files -z)
git_args() { "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet -- "${tracked[@]}"; }
git_pipe() { git ls-files -z | "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet --files-from - -0; }
echo "git checkout: ${#tracked[@]} files, $(printf '%s\0' "${tracked[@]}" | wc -c) bytes of names" \
     "(ARG_MAX $(getconf ARG_MAX))"
measure "20,000 files as arguments" git_args "git ls-files -z | ... --files-from - -0" git_pipe
same git_args git_pipe
echo "  git ls-files / arguments: $(ratio "$median_git_pipe" "$median_git_args")"

# --- 3. filter mode -------------------------------------------------------------
big="$corpus/random/prose-64m.txt"
file_case() { "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet "$big"; }
filter_redirect() { "${T[@]}" "$cli" "${S[@]}" --quiet <"$big" >"$work/out/prose-64m.txt"; }
filter_pipe() { cat "$big" | "${T[@]}" "$cli" "${S[@]}" --quiet >"$work/out/prose-64m.txt"; }
measure "64 MiB file" file_case "64 MiB filter, < file > file" filter_redirect \
    "64 MiB filter, cat file | ... > file" filter_pipe
same file_case filter_redirect
same file_case filter_pipe
file_rss=$rss_file_case
echo "  filter / file: $(ratio "$median_filter_redirect" "$median_file_case");" \
     "through a pipe / file: $(ratio "$median_filter_pipe" "$median_file_case")"

if [ "$stream" = 1 ]; then
    # 10 GiB: the 64 MiB file 160 times, cut to exactly 10 GiB.
    t0=$(date +%s%N)
    out_bytes=$(for _ in $(seq 160); do cat "$big"; done | head -c 10737418240 |
        "${T[@]}" "$cli" "${S[@]}" --quiet | wc -c)
    t1=$(date +%s%N)
    stream_rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    printf '10 GiB stream through the filter: %.1f s, %s bytes out, peak RSS %.1f MiB' \
        "$(awk -v d=$((t1 - t0)) 'BEGIN { print d / 1e9 }')" "$out_bytes" \
        "$(awk -v k="$stream_rss" 'BEGIN { print k / 1024 }')"
    printf ' (the 64 MiB file case: %.1f MiB)\n' "$(awk -v k="$file_rss" 'BEGIN { print k / 1024 }')"
    # The piece list grows with the stretches cut, in a file as in a stream:
    # the same 1 GiB (the 64 MiB file 16 times) as a file and through the filter.
    for _ in $(seq 16); do cat "$big"; done >"$work/big-1g.txt"
    rm -rf "$work/out"; mkdir "$work/out"
    "${T[@]}" "$cli" "${S[@]}" --out "$work/out" --quiet "$work/big-1g.txt" >/dev/null
    rm -rf "$work/out"
    one_file=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    "${T[@]}" "$cli" "${S[@]}" --quiet <"$work/big-1g.txt" >/dev/null
    one_filter=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    rm -f "$work/big-1g.txt"
    printf 'the same 1 GiB: peak RSS %.1f MiB as a file, %.1f MiB through the filter\n' \
        "$(awk -v k="$one_file" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$one_filter" 'BEGIN { print k / 1024 }')"
fi
