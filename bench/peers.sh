#!/usr/bin/env bash
# Times cleftwise-cli beside the tools a user would pick instead, on files
# as users have them: perl -0777 with a non-greedy expression, sd and
# ripgrep --passthru -r (installed from Debian when missing; root needed
# for that), each reading the file and writing the result to a file.
# cleftwise-cli runs on one thread (--jobs 1) and on every core (--jobs N).
# Prints a Markdown table of medians and the ratio of cleftwise-cli on every
# core to the faster of perl and sd. The peers' outputs are not compared:
# their non-greedy expressions differ from the passes by design where
# markers repeat.
#
# Usage: bench/peers.sh [--corpus DIR] [--runs N] [--only LIST] [PATH/TO/cleftwise-cli]
#   --corpus DIR   corpus folder of bench/gen_corpus.py (default bench/corpus)
#   --runs N       runs per measurement, the median is reported (default 5)
#   --only LIST    comma-separated shapes: prose64, csrc, json, mdtable,
#                  rules, nested (default all)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cli="$root/build/bin/cleftwise-cli"
corpus="$here/corpus"
runs=5
only="prose64,csrc,json,mdtable,rules,nested"
while [ $# -gt 0 ]; do
    case "$1" in
        --corpus) corpus=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) cli=$1; shift ;;
    esac
done

missing=()
command -v sd >/dev/null || missing+=(sd)
command -v rg >/dev/null || missing+=(ripgrep)
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

sets=()
for s in ${only//,/ }; do
    case "$s" in
        prose64) sets+=(random) ;;
        *) sets+=("$s") ;;
    esac
done
python3 "$here/gen_corpus.py" "$corpus" --only "$(IFS=,; echo "${sets[*]}")" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
mkdir -p "$work/one" "$work/all"

# The median wall time of runs runs of a command, in seconds; a run past
# limit seconds is stopped and shown as the limit (some peers take minutes
# where a non-greedy expression backtracks on one long line).
limit=60
median() {
    local t=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        timeout "$limit" "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        t+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'
}

echo "| shape | cleftwise 1 thread | cleftwise $cores threads | perl | sd | ripgrep | / fastest of perl, sd |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for s in ${only//,/ }; do
    opts=()
    case "$s" in
        prose64) file="$corpus/random/prose-64m.txt"; x='<removeme>'; y='</removeme>'
                 re='(?s)<removeme>.*?</removeme>'; to='<removeme></removeme>' ;;
        csrc) file="$corpus/csrc/amalgamation-16m.c"; x='/*'; y='*/'; opts=(--remove-markers)
              re='(?s)/\*.*?\*/'; to='' ;;
        json) file="$corpus/json/records-16m.json"; x='"'; y='"'; re='(?s)".*?"'; to='""' ;;
        mdtable) file="$corpus/mdtable/tables-16m.md"; x='|'; y='|'; re='(?s)\|.*?\|'; to='||' ;;
        rules) file="$corpus/rules/report-16m.txt"; x='--------'; y='--------'; opts=(--line-break)
               re='(?s)--------.*?--------'; to=$'--------\r\n--------' ;;
        nested) file="$corpus/nested/pairs-4m.txt"; x='('; y=')'; re='(?s)\(.*?\)'; to='()' ;;
        *) echo "unknown shape $s" >&2; exit 2 ;;
    esac
    one=$(median "$cli" --start "$x" --end "$y" "${opts[@]}" --jobs 1 --quiet --out "$work/one" "$file")
    all=$(median "$cli" --start "$x" --end "$y" "${opts[@]}" --jobs "$cores" --quiet --out "$work/all" "$file")
    p=$(median sh -c 'RE=$1 TO=$2 perl -0777 -pe "s/\$ENV{RE}/\$ENV{TO}/g" "$3" > "$4"' - "$re" "$to" "$file" "$work/perl")
    d=$(median sh -c 'sd -- "$1" "$2" < "$3" > "$4"' - "$re" "$to" "$file" "$work/sd")
    r=$(median sh -c 'rg --no-config -U --passthru -r "$2" -- "$1" "$3" > "$4"' - "$re" "$to" "$file" "$work/rg")
    ratio=$(echo "$all $p $d" | awk '{m = $2 < $3 ? $2 : $3; printf "%.2f", $1 / m}')
    echo "| $s | $one | $all | $p | $d | $r | $ratio |"
done
