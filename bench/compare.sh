#!/usr/bin/env bash
# Times cleftwise-cli side by side with perl, python3 re.sub, GNU sed and a
# plain copy on the same corpora, checks that cleftwise-cli's output equals
# perl's byte for byte, and runs the doubling test (16, 32, 64, 128 MiB of
# distinct stretches) for linear time and flat memory.
#
# Builds nothing: pass the cleftwise-cli to measure (default build/bin/cleftwise-cli).
#
# Usage: bench/compare.sh [options] [PATH/TO/cleftwise-cli]
#   --corpus DIR     corpus folder (default bench/corpus); generated when missing
#   --runs N         runs per measurement, the median is reported (default 5)
#   --timeout S      time limit of one run in seconds (default 600)
#   --big            also measure time and peak memory on a 512 MiB file
#                    (generated for the run and deleted afterwards)
#   --only LIST      comma-separated parts: single,many,doubling (default all)
#   --keep           keep the output folders
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

cli="$root/build/bin/cleftwise-cli"
corpus="$here/corpus"
runs=5
limit=600
big=0
only="single,many,doubling"
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --corpus) corpus=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --big) big=1; shift ;;
        --only) only=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
        *) cli=$1; shift ;;
    esac
done
part() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

if [ ! -x "$cli" ]; then
    echo "compare.sh: no executable cleftwise-cli at $cli (build it first)" >&2
    exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
for tool in perl python3 sed cat cp timeout; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 2; }
done
if ! sed --version 2>/dev/null | grep -q 'GNU sed'; then
    echo "compare.sh: GNU sed is needed (-z)" >&2
    exit 2
fi

# --- corpora --------------------------------------------------------------
gen_sets=()
part single && gen_sets+=(single)
part many && gen_sets+=(many)
part doubling && gen_sets+=(doubling)
gen_args=(--only "$(IFS=,; echo "${gen_sets[*]}")")
[ "$big" = 1 ] && gen_args+=(--big)
python3 "$here/gen_corpus.py" "$corpus" "${gen_args[@]}"
corpus=$(cd "$corpus" && pwd)
work="$corpus/_out"
rm -rf "$work"
mkdir -p "$work"

# --- peak memory ------------------------------------------------------------
# /usr/bin/time reports the largest resident set of the command and of every
# process it waited for, and their CPU time; the last line of $memfile reads
# "USER SYS MAXRSS_KIB". Without it, python's getrusage gives the same figures.
memfile="$work/.maxrss"
if [ -x /usr/bin/time ]; then
    memtool="/usr/bin/time"
    with_mem() { /usr/bin/time -f "%U %S %M" -o "$memfile" "$@"; }
else
    memtool="python3 resource.getrusage (RUSAGE_CHILDREN)"
    with_mem() {
        python3 -c '
import resource, subprocess, sys
rc = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as f:
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    f.write("%.2f %.2f %d\n" % (r.ru_utime, r.ru_stime, r.ru_maxrss))
sys.exit(rc)' "$memfile" "$@"
    }
    # A child forked from python starts with python's resident set, which
    # counts in its peak: report that floor beside the figures.
    with_mem true
    memtool="$memtool; figures include python's own $(awk '{ printf "%.1f", $3 / 1024 }' "$memfile") MiB floor"
fi

# --- the commands -------------------------------------------------------------
start_marker='<removeme>'
end_marker='</removeme>'
perl_expr='s/<removeme>.*?<\/removeme>/<removeme><\/removeme>/gs'
# Stretch texts of the corpus never hold "<", so [^<]* stops at the first end
# marker exactly like perl's non-greedy .*?; -z reads each file as one record,
# so stretches that span lines are found too.
sed_expr='s/<removeme>[^<]*<\/removeme>/<removeme><\/removeme>/g'
py_script='
import os, re, sys
out = sys.argv[1]
pattern = re.compile(rb"<removeme>.*?</removeme>", re.S)
for name in sys.argv[2:]:
    with open(name, "rb") as f:
        data = f.read()
    with open(os.path.join(out, os.path.basename(name)), "wb") as f:
        f.write(pattern.sub(b"<removeme></removeme>", data))
'
# Writes every input to OUT/<its name> in one perl process (perl -pe would
# send all files to one stream).
perl_many='BEGIN { $out = shift }
($name = $ARGV) =~ s{.*/}{};
s/<removeme>.*?<\/removeme>/<removeme><\/removeme>/gs;
open(my $h, ">", "$out/$name") or die "$out/$name: $!";
print $h $_;
close($h) or die "$out/$name: $!";'

# cmd_<tool> OUT FILE... runs one tool on the files, writing OUT/<name>.
cmd_cleftwise() { local o=$1; shift; "$cli" --start "$start_marker" --end "$end_marker" --out "$o" -- "$@" >/dev/null; }
cmd_perl() {
    local o=$1; shift
    if [ $# -eq 1 ]; then
        perl -0777 -pe "$perl_expr" "$1" >"$o/$(basename "$1")"
    else
        perl -0777 -ne "$perl_many" "$o" "$@"
    fi
}
cmd_python() { python3 -c "$py_script" "$@"; }
cmd_sed() {
    local o=$1; shift
    if [ $# -eq 1 ]; then
        sed -z "$sed_expr" "$1" >"$o/$(basename "$1")"
    else
        # Many files: sed edits copies made before the clock starts (see prep_sed).
        sed -z -i "$sed_expr" "$o"/*
    fi
}
cmd_copy() {
    local o=$1; shift
    if [ $# -eq 1 ]; then
        cat "$1" >"$o/$(basename "$1")"
    else
        cp -t "$o" -- "$@"
    fi
}
prep_sed() {
    local o=$1; shift
    if [ $# -gt 1 ]; then cp -t "$o" -- "$@"; fi
}
export -f cmd_cleftwise cmd_perl cmd_python cmd_sed cmd_copy
export cli start_marker end_marker perl_expr sed_expr py_script perl_many

# --- timing -----------------------------------------------------------------
# measure TOOL LABEL FILE...: runs the tool $runs times into a fresh folder
# $work/LABEL-TOOL, sets last_median (seconds, or "timeout") and last_mem (KiB,
# the largest of the runs).
declare -A median mem same cpu
measure() {
    local tool=$1 label=$2; shift 2
    local out="$work/$label-$tool" times=() cpus=() peak=0 rc i t0 t1 m
    for ((i = 0; i < runs; i++)); do
        rm -rf "$out"
        mkdir -p "$out"
        [ "$tool" = sed ] && prep_sed "$out" "$@"
        sync
        t0=$(date +%s%N)
        rc=0
        if [ "$tool" = cleftwise ]; then
            # Run directly, so the peak memory is cleftwise-cli's own.
            with_mem timeout "$limit" "$cli" --start "$start_marker" --end "$end_marker" \
                --out "$out" -- "$@" >/dev/null || rc=$?
        else
            with_mem timeout "$limit" bash -c 'cmd_'"$tool"' "$@"' _ "$out" "$@" || rc=$?
        fi
        t1=$(date +%s%N)
        if [ "$rc" = 124 ]; then
            median[$label,$tool]="timeout"
            mem[$label,$tool]=$(tail -1 "$memfile" 2>/dev/null | awk '{ print $3 }')
            cpu[$label,$tool]=""
            local done_runs="none"
            [ ${#times[@]} -gt 0 ] && done_runs=$(printf '%s\n' "${times[@]}" |
                awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1000 }')
            echo "  $tool on $label: run $((i + 1)) hit the ${limit} s limit" \
                "(runs finished before it, ms: $done_runs)" >&2
            return 0
        fi
        if [ "$rc" != 0 ] && ! { [ "$tool" = cleftwise ] && [ "$rc" = 1 ]; }; then
            echo "  $tool on $label: exit status $rc" >&2
        fi
        times+=($(((t1 - t0) / 1000)))
        m=$(tail -1 "$memfile" | awk '{ print $3 }')
        cpus+=("$(tail -1 "$memfile" | awk '{ printf "%.2f", $1 + $2 }')")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    median[$label,$tool]=$(printf '%s\n' "${times[@]}" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] / 1e6 }')
    mem[$label,$tool]=$peak
    cpu[$label,$tool]=$(printf '%s\n' "${cpus[@]}" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
    echo "  $tool on $label: runs (ms) $(printf '%s\n' "${times[@]}" |
        awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1000 }'), median ${median[$label,$tool]} s," \
        "peak ${peak} KiB, CPU (user+sys) s ${cpus[*]}" >&2
}

fmt_mem() { awk -v k="$1" 'BEGIN { if (k == "") print "?"; else printf "%.1f MiB", k / 1024 }'; }
ratio() {  # ratio A B: A/B with two decimals, or "n/a"
    awk -v a="$1" -v b="$2" 'BEGIN { if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "n/a"; else printf "%.2f", a / b }'
}
verdict() {  # verdict VALUE MAX
    awk -v v="$1" -v m="$2" 'BEGIN { if (v !~ /^[0-9.]+$/) print "NOT MEASURED"; else if (v + 0 <= m + 0) print "met"; else print "NOT MET" }'
}
same_output() {  # same_output DIR_A DIR_B
    if diff -rq "$1" "$2" >/dev/null 2>&1; then echo OK; else echo DIFFERENT; fi
}

tools=(cleftwise perl python sed copy)
tool_name() {
    case "$1" in
        cleftwise) echo "cleftwise-cli" ;;
        perl) echo "perl -0777 -pe" ;;
        python) echo "python3 re.sub" ;;
        sed) echo "sed -z" ;;
        copy) if [ "$2" = single ]; then echo "cat"; else echo "cp"; fi ;;
    esac
}

echo "== Cleftwise side-by-side comparison, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "cleftwise-cli: $cli"
echo "commit: $(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo unknown)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
echo "tools: $(perl -e 'print "perl $^V"'), $(python3 --version), $(sed --version | head -1), peak memory by $memtool"
echo "runs per figure: $runs (median), time limit per run: ${limit} s"
echo

corpus_table() {  # corpus_table LABEL TITLE FILE...
    local label=$1 title=$2; shift 2
    echo "-- $title" >&2
    for t in "${tools[@]}"; do measure "$t" "$label" "$@"; done
    local base=${median[$label,cleftwise]}
    echo "### $title"
    echo
    echo "| tool | median wall s | cleftwise-cli / this | peak memory | median CPU s (user+sys) |"
    echo "|---|---:|---:|---:|---:|"
    for t in "${tools[@]}"; do
        local med=${median[$label,$t]}
        [ "$med" = timeout ] && med=">$limit (timeout)"
        echo "| $(tool_name "$t" "$label") | $med | $(ratio "$base" "${median[$label,$t]}") | $(fmt_mem "${mem[$label,$t]}") | ${cpu[$label,$t]} |"
    done
    echo
    if [ "$base" = timeout ]; then
        same[$label]="not checked (cleftwise-cli hit the time limit)"
    else
        same[$label]=$(same_output "$work/$label-cleftwise" "$work/$label-perl")
    fi
    echo "output of cleftwise-cli equals perl's: ${same[$label]}"
    echo "(python3 equals perl's: $(same_output "$work/$label-python" "$work/$label-perl");" \
        "sed equals perl's: $(same_output "$work/$label-sed" "$work/$label-perl"))"
    echo
}

summary=()
# A speed figure only counts when the output is right.
checked() {
    case "${same[$1]}" in
        OK) echo "$2" ;;
        DIFFERENT) echo "$2 (output DIFFERENT from perl's)" ;;
        *) echo "$2" ;;
    esac
}
if part single; then
    corpus_table single "Single file, 64 MiB, a stretch about every KiB" "$corpus/single/text-64m.txt"
    r_perl=$(ratio "${median[single,cleftwise]}" "${median[single,perl]}")
    r_cat=$(ratio "${median[single,cleftwise]}" "${median[single,copy]}")
    summary+=("single file: cleftwise-cli / perl = $r_perl (target <= 0.5): $(checked single "$(verdict "$r_perl" 0.5)")")
    summary+=("single file: cleftwise-cli / cat = $r_cat (target <= 3): $(checked single "$(verdict "$r_cat" 3)")")
fi
if part many; then
    mapfile -t many_files < <(find "$corpus/many" -maxdepth 1 -name 'f*.txt' | sort)
    corpus_table many "2000 files of 32 KiB" "${many_files[@]}"
    r_perl=$(ratio "${median[many,cleftwise]}" "${median[many,perl]}")
    summary+=("2000 files: cleftwise-cli / perl = $r_perl (target <= 0.5): $(checked many "$(verdict "$r_perl" 0.5)")")
fi

if part doubling; then
    echo "-- doubling test" >&2
    sizes=(16 32 64 128)
    [ "$big" = 1 ] && sizes+=(512)
    echo "### Doubling test: cleftwise-cli on files of distinct stretches"
    echo
    echo "| size | median wall s | time / previous size's | peak memory | median CPU s (user+sys) | output equals perl's |"
    echo "|---:|---:|---:|---:|---:|---|"
    prev="" prev_size="" stopped=0 wrong=0 worst="" biggest="" biggest_mem=""
    for s in "${sizes[@]}"; do
        f=$(printf '%s/doubling/d%03dm.txt' "$corpus" "$s")
        label="d$s"
        if [ "$stopped" = 1 ]; then
            echo "| $s MiB | not run (smaller size hit the limit) | | | | |"
            continue
        fi
        measure cleftwise "$label" "$f"
        med=${median[$label,cleftwise]}
        # The ratio of a doubling; 128 -> 512 is two doublings, so its square root.
        r=""
        if [ -n "$prev" ]; then
            r=$(awk -v a="$med" -v b="$prev" -v s="$s" -v p="$prev_size" 'BEGIN {
                if (a !~ /^[0-9.]+$/ || b == 0) { print "n/a"; exit }
                q = a / b; n = log(s / p) / log(2)
                if (n > 1.5) printf "%.2f (per doubling %.2f)", q, q ^ (1 / n); else printf "%.2f", q }')
            per=$(awk -v x="$r" 'BEGIN { if (x ~ /per doubling/) { sub(/.*per doubling /, "", x); sub(/\)/, "", x) } print x }')
            if [ "$per" != n/a ]; then
                worst=$(awk -v w="$worst" -v p="$per" 'BEGIN { if (w == "" || p + 0 > w + 0) print p; else print w }')
            fi
        fi
        shown=$med
        if [ "$med" = timeout ]; then
            shown=">$limit (timeout)"
            stopped=1
            worst="timeout"
        fi
        eq=""
        if [ "$med" != timeout ]; then
            if perl -0777 -pe "$perl_expr" "$f" | cmp -s - "$work/$label-cleftwise/$(basename "$f")"; then
                eq=OK
            else
                eq=DIFFERENT
                wrong=1
            fi
        fi
        echo "| $s MiB | $shown | $r | $(fmt_mem "${mem[$label,cleftwise]}") | ${cpu[$label,cleftwise]} | $eq |"
        if [ "$med" != timeout ]; then
            biggest=$s
            biggest_mem=${mem[$label,cleftwise]}
        fi
        prev=$med prev_size=$s
        rm -rf "$work/$label-cleftwise"
    done
    echo
    if [ "$wrong" = 1 ]; then
        summary+=("doubling: output DIFFERENT from perl's on some size: NOT MET")
    fi
    if [ "$worst" = timeout ]; then
        summary+=("doubling: a size hit the ${limit} s limit: NOT MET")
    else
        summary+=("doubling: largest time ratio per doubling = $worst (target <= 2.2): $(verdict "$worst" 2.2)")
    fi
    if [ -n "$biggest" ]; then
        mib=$(awk -v k="$biggest_mem" 'BEGIN { printf "%.1f", k / 1024 }')
        target_note=""
        [ "$biggest" != 512 ] && target_note=" (the target is stated for 512 MiB; run with --big)"
        summary+=("peak memory on the $biggest MiB file = $mib MiB (target <= 16 MiB)$target_note: $(verdict "$mib" 16)")
    fi
    if [ "$big" = 1 ]; then
        rm -f "$corpus/doubling/d512m.txt"
    fi
fi

echo "### Targets"
echo
for line in "${summary[@]}"; do echo "- $line"; done
echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"

[ "$keep" = 1 ] || rm -rf "$work"
