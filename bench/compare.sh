#!/usr/bin/env bash
# Times cleftwise-cli side by side with perl -0777 (non-greedy), python3 re.sub
# (DOTALL), GNU sed -z (where one expression does the same) and a plain copy,
# on every corpus of bench/gen_corpus.py, each with its own markers and
# options; checks the output byte for byte where it must equal a regular
# expression's, and against a step-by-step Python reading (bench/model.py) on a
# prefix where it differs by design; runs the doubling tests; prints the
# targets as met / NOT MET.
#
# Builds nothing: pass the cleftwise-cli to measure (default build/bin/cleftwise-cli).
#
# Usage: bench/compare.sh [options] [PATH/TO/cleftwise-cli]
#   --corpus DIR     corpus folder (default bench/corpus); generated when missing
#   --runs N         runs per measurement, the median is reported (default 5)
#   --timeout S      time limit of one run in seconds (default 600)
#   --big            also the 512 MiB files: peak memory on a file with a
#                    stretch about every 64 KiB, and 512 MiB in the doubling test
#                    (generated for the run and deleted afterwards)
#   --only LIST      comma-separated parts (default all): single, many, doubling,
#                    random, random200, manyrand, log, nested, dense, dense-lb,
#                    html, angle, angle8, dense-doubling, sparse (sparse needs --big);
#                    file formats, strays and re-runs, each checked against
#                    bench/model.py only: csrc, json, mdtable, csv, mdcode, rules,
#                    pairs, rerun-html, rerun-csv, crlf, sites, strays, tokens,
#                    crlfrun (the group "formats" names them all)
#   --model-kib N    prefix checked against bench/model.py (default 1024 KiB;
#                    0 skips the check; the angle bracket files are read whole;
#                    the formats parts have a size of their own, see
#                    bench/README.md, which N replaces when given)
#   --model-timeout S  time limit of one run of bench/model.py on the formats
#                    parts (default 900; it takes minutes on some)
#   --keep           keep the output folders
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

cli="$root/build/bin/cleftwise-cli"
corpus="$here/corpus"
runs=5
limit=600
big=0
format_parts="csrc,json,mdtable,csv,mdcode,rules,pairs,rerun-html,rerun-csv,crlf,sites,strays,tokens,crlfrun"
all_parts="single,many,doubling,random,random200,manyrand,log,nested,dense,dense-lb,html,angle,angle8,dense-doubling,sparse,$format_parts"
only=$all_parts
keep=0
model_kib=1024
model_kib_given=0
model_limit=900
while [ $# -gt 0 ]; do
    case "$1" in
        --corpus) corpus=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --big) big=1; shift ;;
        --only) only=$2; shift 2 ;;
        --model-kib) model_kib=$2; model_kib_given=1; shift 2 ;;
        --model-timeout) model_limit=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
        *) cli=$1; shift ;;
    esac
done
only=${only//formats/$format_parts}
part() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }
for p in ${only//,/ }; do
    case ",$all_parts," in *",$p,"*) ;; *) echo "compare.sh: unknown part $p" >&2; exit 2 ;; esac
done

if [ ! -x "$cli" ]; then
    echo "compare.sh: no executable cleftwise-cli at $cli (build it first)" >&2
    exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
for tool in perl python3 sed cat cp cmp timeout head; do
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
{ part random || part random200; } && gen_sets+=(random)
part manyrand && gen_sets+=(manyrand)
part log && gen_sets+=(log)
part nested && gen_sets+=(nested)
{ part dense || part dense-lb || part dense-doubling; } && gen_sets+=(dense)
part html && gen_sets+=(html)
{ part angle || part angle8; } && gen_sets+=(angle)
part sparse && [ "$big" = 1 ] && gen_sets+=(sparse)
for p in csrc json mdtable csv mdcode rules pairs crlf sites strays tokens crlfrun; do
    part "$p" && gen_sets+=("$p")
done
{ part rerun-html || part rerun-csv; } && gen_sets+=(rerun)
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

# --- the shapes ---------------------------------------------------------------
# shape LABEL sets, for one corpus: its title and files, the markers CW_X and
# CW_Y, the cli options, the regular expressions' replacement CW_R, the sed
# expression (empty: sed cannot do it in one expression), and how the output
# is checked (check=whole: equal to perl's; check=chunk: equal to perl's run on
# each 65,536-byte chunk on its own, and different from perl's on the whole
# file only where a stretch crosses a chunk boundary; check=design: different
# from perl by design, for the reason in why).
# Every shape is also checked against bench/model.py on its first model_kib KiB.
removeme_sed() { echo "s/<removeme>[^<]*<\\/removeme>/$1/g"; }
shape() {
    label=$1
    files=()
    cli_opts=()
    CW_X='<removeme>' CW_Y='</removeme>' CW_T=''
    sed_expr='' check=whole why='' kind=single model_whole='' model_own='' first_input=''
    case "$label" in
        single)
            title="Single file, 64 MiB, block-laid stretch about every KiB (today's corpus)"
            files=("$corpus/single/text-64m.txt") ;;
        many)
            title="2000 files of 32 KiB, block-laid (today's corpus)"; kind=many
            mapfile -t files < <(find "$corpus/many" -maxdepth 1 -name 'f*.txt' | sort) ;;
        d[0-9]*m)
            title="doubling ${label#d}"; kind=doubling
            files=("$(printf '%s/doubling/d%03dm.txt' "$corpus" "${label//[dm]/}")") ;;
        random)
            title="64 MiB prose, a stretch about every KiB at random places"
            files=("$corpus/random/prose-64m.txt"); check=chunk ;;
        random200)
            title="32 MiB prose, a stretch about every 200 bytes at random places"
            files=("$corpus/random/prose200-32m.txt"); check=chunk ;;
        manyrand)
            title="2000 files of 32 KiB, stretches at random places"; kind=many
            mapfile -t files < <(find "$corpus/manyrand" -maxdepth 1 -name 'r*.txt' | sort) ;;
        log)
            title="8 MiB log, X=( Y=), an id in parentheses on every line, a stray ) every 500 lines"
            files=("$corpus/log/app-8m.log"); CW_X='(' CW_Y=')'; check=chunk ;;
        nested)
            title="4 MiB of (n) pairs, a (( every 1000 pairs, X=( Y=)"
            files=("$corpus/nested/pairs-4m.txt"); CW_X='(' CW_Y=')'; check=design
            why="nested markers: earlier pieces such as \"5\" are applied first, so ((5) becomes (() where a regex gives ()" ;;
        dense|dense-lb|dense*m)
            local mib=16
            case "$label" in dense*m) mib=${label//[a-z-]/}; kind=doubling ;; esac
            files=("$(printf '%s/dense/dense-%03dm.txt' "$corpus" "$mib")"); check=chunk
            if [ "$label" = dense-lb ]; then
                title="16 MiB dense stretches, gaps 0-30 bytes, --line-break"
                cli_opts=(--line-break)
            else
                title="$mib MiB dense stretches, gaps 0-30 bytes, --remove-markers --replace -"
                cli_opts=(--remove-markers --replace -); CW_T='-'
            fi ;;
        html)
            title="32 MiB HTML, X=<!-- Y=-->, --remove-markers, a few comments never closed"
            files=("$corpus/html/site-32m.html"); CW_X='<!--' CW_Y='-->'
            cli_opts=(--remove-markers); check=design
            why="a comment never closed runs to the next -->; its piece holds a <!-- and an earlier piece (that next comment's text) is applied first" ;;
        angle|angle8)
            local mib=1; [ "$label" = angle8 ] && mib=8
            title="$mib MiB of 'item <> done' lines, one '3 < 4' in every 100, X=< Y=>"
            files=("$corpus/angle/items-${mib}m.txt"); CW_X='<' CW_Y='>'; check=chunk
            # bench/model.py reads these whole in seconds.
            model_whole=8192
            why="two '3 < 4' lines in a row: the earlier piece ' 4 LF item <' matches inside the longer stretch first" ;;
        sparse)
            title="512 MiB prose, a stretch about every 64 KiB at random places"
            files=("$corpus/sparse/sparse-512m.txt"); check=chunk ;;
        # File formats, strays and re-runs: checked against bench/model.py
        # only (check=model). model_own is the KiB the model reads (the whole
        # file where it finishes in about a minute, else a prefix).
        csrc)
            title="16 MiB amalgamated C source, globs such as \"src/*.c\" in strings, a ~30 KB commented-out block per MiB"
            files=("$corpus/csrc/amalgamation-16m.c"); CW_X='/*' CW_Y='*/'
            cli_opts=(--remove-markers); model_own=16384 ;;
        json)
            title="16 MiB minified JSON on one line, X=Y=\""
            files=("$corpus/json/records-16m.json"); CW_X='"' CW_Y='"'; model_own=2048 ;;
        mdtable)
            title="16 MiB Markdown tables, X=Y=|"
            files=("$corpus/mdtable/tables-16m.md"); CW_X='|' CW_Y='|'; model_own=2048 ;;
        csv)
            title="16 MiB CSV, quoted fields (some empty), X=Y=\", --line-break"
            files=("$corpus/csv/export-16m.csv"); CW_X='"' CW_Y='"'
            cli_opts=(--line-break); model_own=1024 ;;
        mdcode)
            title="16 MiB Markdown, inline code and fences, X=Y=\`, --line-break"
            files=("$corpus/mdcode/guide-16m.md"); CW_X='`' CW_Y='`'
            cli_opts=(--line-break); model_own=2048 ;;
        rules)
            title="16 MiB prose between rules of 500-4000 '-', X=Y=--------, --line-break"
            files=("$corpus/rules/report-16m.txt"); CW_X='--------' CW_Y='--------'
            cli_opts=(--line-break); model_own=16384 ;;
        pairs)
            title="4 MiB of (n) pairs, ~500,000 distinct n, a (( now and then, X=( Y=)"
            files=("$corpus/pairs/distinct-4m.txt"); CW_X='(' CW_Y=')'; model_own=1024 ;;
        rerun-html-[12]m)
            local mib=${label#rerun-html-}; mib=${mib%m}
            title="$mib MiB HTML with comments, second --line-break run over the first's result, X=<!-- Y=-->"
            files=("$corpus/rerun/site-${mib}m.pass1.html"); first_input="$corpus/rerun/site-${mib}m.html"
            CW_X='<!--' CW_Y='-->'; cli_opts=(--line-break); model_own=4096 ;;
        rerun-csv-*k)
            local kib=${label#rerun-csv-}; kib=${kib%k}
            title="$kib KiB CSV, second --line-break run over the first's result, X=Y=\""
            files=("$corpus/rerun/export-${kib}k.pass1.csv"); first_input="$corpus/rerun/export-${kib}k.csv"
            CW_X='"' CW_Y='"'; cli_opts=(--line-break); model_own=$kib ;;
        crlf-*k)
            local kib=${label#crlf-}; kib=${kib%k}
            title="$kib KiB CR LF text, X=CR Y=LF, --line-break"
            files=("$corpus/crlf/text-${kib}k.txt"); CW_X=$'\r' CW_Y=$'\n'
            cli_opts=(--line-break); model_own=$kib ;;
        sites-*m)
            local mib=${label#sites-}; mib=${mib%m}
            title="$mib MiB prose with <CR LF> sites, half behind a stray <, X=< Y=>, --line-break"
            files=("$corpus/sites/sites-${mib}m.txt"); CW_X='<' CW_Y='>'
            cli_opts=(--line-break); model_own=$((mib * 1024)) ;;
        strays-*k)
            local kib=${label#strays-}; kib=${kib%k}
            title="$kib KiB, per chunk 2000-6000 stray ( then (a) pairs (adversarial), --remove-markers"
            files=("$corpus/strays/strays-${kib}k.txt"); CW_X='(' CW_Y=')'
            cli_opts=(--remove-markers); model_own=$kib ;;
        tokens-*k)
            local kib=${label#tokens-}; kib=${kib%k}
            title="$kib KiB of random tokens <>, <CR LF>, <a>, word, CR LF, 'if x < y', X=< Y=>, --line-break"
            files=("$corpus/tokens/tokens-${kib}k.txt"); CW_X='<' CW_Y='>'
            cli_opts=(--line-break); model_own=$kib ;;
        crlfrun-*k)
            local kib=${label#crlfrun-}; kib=${kib%k}
            title="$kib KiB: $((kib / 64 - 1)) chunks of <CR LF> repeated, then a chunk opening 'x <<CR LF>', X=< Y=>, --line-break"
            files=("$corpus/crlfrun/run-${kib}k.txt"); CW_X='<' CW_Y='>'
            cli_opts=(--line-break); model_own=$kib ;;
    esac
    if [ -n "$model_own" ]; then
        check=model
        why="every piece is applied to every later chunk, pairs split by a chunk boundary are not matched, and a stray start marker begins a piece"
    fi
    local keep_markers=1
    for o in "${cli_opts[@]}"; do [ "$o" = --remove-markers ] && keep_markers=0; done
    if [ "$keep_markers" = 1 ]; then CW_R="$CW_X$CW_T$CW_Y"; else CW_R="$CW_T"; fi
    for o in "${cli_opts[@]}"; do
        # Only used with the markers kept and no replacement: X CR LF Y.
        [ "$o" = --line-break ] && CW_R="$CW_X"$'\r\n'"$CW_Y"
    done
    # sed -z reads a file as one record. [^<]* equals perl's non-greedy .*?
    # because stretch texts of these corpora never hold "<"; [^)]* and [^>]*
    # equal it for a one-byte end marker. HTML comments: no one expression.
    case "$label" in
        single|many|d[0-9]*m|random|random200|manyrand|sparse) sed_expr=$(removeme_sed '<removeme><\/removeme>') ;;
        dense-lb) sed_expr=$(removeme_sed '<removeme>\r\n<\/removeme>') ;;
        dense*) sed_expr=$(removeme_sed '-') ;;
        log|nested) sed_expr='s/([^)]*)/()/g' ;;
        angle*) sed_expr='s/<[^>]*>/<>/g' ;;
        json) sed_expr='s/"[^"]*"/""/g' ;;
        mdtable) sed_expr='s/|[^|]*|/||/g' ;;
        csv|rerun-csv-*) sed_expr='s/"[^"]*"/"\r\n"/g' ;;
        mdcode) sed_expr='s/`[^`]*`/`\r\n`/g' ;;
        pairs) sed_expr='s/([^)]*)/()/g' ;;
        strays-*) sed_expr='s/([^)]*)//g' ;;
        crlf-*) sed_expr='s/\r[^\n]*\n/\r\r\n\n/g' ;;
        sites-*|tokens-*|crlfrun-*) sed_expr='s/<[^>]*>/<\r\n>/g' ;;
    esac
    export CW_X CW_Y CW_T CW_R sed_expr
}

# --- the commands -------------------------------------------------------------
# The regular expressions take the markers and the replacement from the
# environment (\Q..\E and re.escape quote them), so one script serves all shapes.
perl_expr='s/\Q$ENV{CW_X}\E.*?\Q$ENV{CW_Y}\E/$ENV{CW_R}/gs'
# Writes every input to OUT/<its name> in one perl process (perl -pe would
# send all files to one stream).
perl_many='BEGIN { $out = shift }
($name = $ARGV) =~ s{.*/}{};
s/\Q$ENV{CW_X}\E.*?\Q$ENV{CW_Y}\E/$ENV{CW_R}/gs;
open(my $h, ">", "$out/$name") or die "$out/$name: $!";
print $h $_;
close($h) or die "$out/$name: $!";'
py_script='
import os, re, sys
env = os.environb
pattern = re.compile(re.escape(env[b"CW_X"]) + b".*?" + re.escape(env[b"CW_Y"]), re.S)
repl = env[b"CW_R"].replace(b"\\", b"\\\\")
out = sys.argv[1]
for name in sys.argv[2:]:
    with open(name, "rb") as f:
        data = f.read()
    with open(os.path.join(out, os.path.basename(name)), "wb") as f:
        f.write(pattern.sub(repl, data))
'

# cmd_<tool> OUT FILE... runs one tool on the files, writing OUT/<name>.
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
export -f cmd_perl cmd_python cmd_sed cmd_copy
export perl_expr perl_many py_script

# The reference outputs for the checks (not timed): perl on each 65,536-byte
# chunk on its own ($/ = \65536 reads records of that size).
perl_chunked() { perl -pe 'BEGIN { $/ = \65536 } '"$perl_expr" "$1"; }
# Stretches (as perl finds them on the whole file) that cross a chunk boundary.
crossing() {
    perl -0777 -ne 'my $n = 0; while (/\Q$ENV{CW_X}\E.*?\Q$ENV{CW_Y}\E/gs) {
        $n++ if int($-[0] / 65536) != int(($+[0] - 1) / 65536) } print $n' "$1"
}

# --- timing -----------------------------------------------------------------
# measure TOOL LABEL FILE...: runs the tool $runs times into a fresh folder
# $work/LABEL-TOOL; sets median[LABEL,TOOL] (seconds, or "timeout"),
# mem[LABEL,TOOL] (KiB, the largest of the runs) and cpu[LABEL,TOOL].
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
            with_mem timeout "$limit" "$cli" --start "$CW_X" --end "$CW_Y" "${cli_opts[@]}" \
                --out "$out" -- "$@" >/dev/null 2>"$work/.stderr" || rc=$?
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
        # cleftwise-cli exits 1 when some chunk lacks a marker (the file is
        # named on standard error and still written): expected on user files.
        if [ "$rc" != 0 ] && ! { [ "$tool" = cleftwise ] && [ "$rc" = 1 ]; }; then
            echo "  $tool on $label: exit status $rc" >&2
            [ "$tool" = cleftwise ] && head -5 "$work/.stderr" >&2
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

tool_name() {
    case "$1" in
        cleftwise) echo "cleftwise-cli" ;;
        perl) if [ "$2" = many ]; then echo "perl -0777, one process"; else echo "perl -0777 -pe"; fi ;;
        python) echo "python3 re.sub" ;;
        sed) echo "sed -z" ;;
        copy) if [ "$2" = many ]; then echo "cp"; else echo "cat"; fi ;;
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

# model_check LABEL FILE BYTES: cleftwise-cli and bench/model.py on the first
# BYTES bytes of FILE; prints OK, or DIFFERENT with the smallest prefix of
# whole chunks that shows it (saved under $corpus/_fail/).
model_check() {
    local label=$1 file=$2 bytes=$3 dir="$work/model-$label"
    mkdir -p "$dir/out"
    head -c "$bytes" "$file" >"$dir/prefix"
    local m_opts=()
    for o in "${cli_opts[@]}"; do
        case "$o" in --remove-markers|--line-break) m_opts+=("$o") ;; esac
    done
    if ! timeout "$limit" python3 "$here/model.py" --start="$CW_X" --end="$CW_Y" \
        --replace="$CW_T" "${m_opts[@]}" --chunk-ends "$dir/ends" "$dir/prefix" "$dir/model" 2>/dev/null; then
        echo "model.py did not finish within ${limit} s"; return
    fi
    "$cli" --start "$CW_X" --end "$CW_Y" "${cli_opts[@]}" --out "$dir/out" -- "$dir/prefix" \
        >/dev/null 2>&1 || true
    if cmp -s "$dir/model" "$dir/out/prefix"; then
        echo "OK"
    else
        local at k fail="$corpus/_fail/$label-prefix.bin"
        # The first differing byte (1-based); when one output is a prefix of
        # the other, the byte after the shorter one.
        at=$(cmp "$dir/model" "$dir/out/prefix" 2>&1 | awk '
            /differ/ { print $5 + 0; exit } /EOF/ { n = $NF + 0; print n + 1; exit }' || true)
        # The chunk whose output holds it ($dir/ends: each chunk's end in the
        # model's output).
        k=$(awk -v at="$at" '$1 + 0 >= at + 0 { print NR; exit }' "$dir/ends")
        [ -z "$k" ] && k=$(wc -l <"$dir/ends")
        mkdir -p "$corpus/_fail"
        head -c "$((k * 65536))" "$file" >"$fail"
        echo "DIFFERENT (first at output byte $at; the first $k chunk(s) show it: $fail)"
    fi
    rm -rf "$dir"
}

# model_check_out LABEL FILE KIB OURS: bench/model.py on the first KIB KiB of
# FILE (the whole file when it is no longer) against the same bytes of OURS,
# cleftwise-cli's output of the timed run (the output of a chunk depends only
# on the chunks before it, so a prefix of whole chunks gives a prefix of the
# output). Prints OK, or DIFFERENT with the smallest prefix of whole chunks
# that shows it (saved under $corpus/_fail/).
model_check_out() {
    local label=$1 file=$2 kib=$3 ours=$4 dir="$work/model-$label" size src rc=0
    size=$(stat -c %s "$file")
    mkdir -p "$dir"
    src=$file
    if [ "$((kib * 1024))" -lt "$size" ]; then
        head -c "$((kib * 1024))" "$file" >"$dir/prefix"
        src="$dir/prefix"
    fi
    local m_opts=()
    for o in "${cli_opts[@]}"; do
        case "$o" in --remove-markers|--line-break) m_opts+=("$o") ;; esac
    done
    timeout "$model_limit" python3 "$here/model.py" --start="$CW_X" --end="$CW_Y" --replace="$CW_T" \
        "${m_opts[@]}" --chunk-ends "$dir/ends" "$src" "$dir/model" 2>/dev/null || rc=$?
    if [ "$rc" = 3 ]; then
        echo "not checked: in model.py a chunk grows past 16 MiB"; rm -rf "$dir"; return
    elif [ "$rc" != 0 ]; then
        echo "not checked: model.py did not finish within ${model_limit} s"; rm -rf "$dir"; return
    fi
    local n ours_n at k fail="$corpus/_fail/$label-prefix.bin"
    n=$(stat -c %s "$dir/model")
    ours_n=$(stat -c %s "$ours")
    if { [ "$src" = "$file" ] && cmp -s "$dir/model" "$ours"; } ||
        { [ "$src" != "$file" ] && [ "$ours_n" -ge "$n" ] && cmp -s -n "$n" "$dir/model" "$ours"; }; then
        echo "OK"
    else
        at=$(cmp -n "$n" "$dir/model" "$ours" 2>&1 | awk '
            /differ/ { print $5 + 0; exit } /EOF/ { n = $NF + 0; print n + 1; exit }' || true)
        [ -z "$at" ] && at=$((n + 1))
        k=$(awk -v at="$at" '$1 + 0 >= at + 0 { print NR; exit }' "$dir/ends")
        [ -z "$k" ] && k=$(wc -l <"$dir/ends")
        mkdir -p "$corpus/_fail"
        head -c "$((k * 65536))" "$file" >"$fail"
        echo "DIFFERENT (first at output byte $at; the first $k chunk(s) show it: $fail)"
    fi
    rm -rf "$dir"
}

# piece_figures FILE: "PIECES DISTINCT DISTINCT_BYTES LONGEST" as the engine
# collects them (from each chunk of the input as it is, chunk by chunk).
piece_figures() {
    python3 -c '
import os, sys
x, y = os.environb[b"CW_X"], os.environb[b"CW_Y"]
seen, total, dbytes, longest = set(), 0, 0, 0
with open(sys.argv[1], "rb") as f:
    while True:
        c = f.read(65536)
        if not c:
            break
        if x not in c or y not in c:
            continue
        pos = 0
        while True:
            s = c.find(x, pos) + len(x)
            e = c.find(y, s)
            if e < 0:
                break
            p = c[s:e]
            total += 1
            longest = max(longest, len(p))
            if p not in seen:
                seen.add(p)
                dbytes += len(p)
            pos = e + 1
            if c.find(x, pos) < 0 or c.find(y, pos) < 0:
                break
print(total, len(seen), dbytes, longest)' "$1"
}

# check_output LABEL: the byte-for-byte checks of a single-file shape.
check_output() {
    local label=$1 f=${files[0]} name
    name=$(basename "${files[0]}")
    local ours="$work/$label-cleftwise/$name"
    same[$label]=""
    if [ "${median[$label,cleftwise]}" = timeout ]; then
        same[$label]="not checked (cleftwise-cli hit the time limit)"
        [ "$check" = model ] && echo "- output not checked: cleftwise-cli hit the time limit"
        return
    fi
    local whole; whole=$(cmp -s "$ours" "$work/$label-perl/$name" && echo OK || echo DIFFERENT)
    case "$check" in
        whole)
            same[$label]=$whole
            echo "- equals perl's output byte for byte: $whole" ;;
        chunk)
            perl_chunked "$f" >"$work/chunked"
            local per; per=$(cmp -s "$work/chunked" "$ours" && echo OK || echo DIFFERENT)
            same[$label]=$per
            echo "- equals perl run on each 65,536-byte chunk on its own, byte for byte: $per"
            if [ "$per" = DIFFERENT ]; then
                # Where pieces overlap (an earlier piece matches inside a later,
                # longer stretch) the engine differs from a regex by design. The
                # step-by-step reading decides: run it up to the first chunk
                # that differs.
                local at k verdict_m
                at=$(cmp "$work/chunked" "$ours" 2>&1 | awk '
                    /differ/ { print $5 + 0; exit } /EOF/ { n = $NF + 0; print n + 1; exit }' || true)
                k=$(perl -ne 'BEGIN { $/ = \65536 } '"$perl_expr"'; $e += length; print "$e\n"' "$f" |
                    awk -v at="$at" '$1 + 0 >= at + 0 { print NR; exit }' || true)
                verdict_m=$(model_check "$label-first" "$f" "$((k * 65536))")
                echo "  - first difference in chunk $k (from 1); the step-by-step reading (bench/model.py)" \
                    "on the first $k chunk(s): $verdict_m"
                if [ "$verdict_m" = OK ]; then
                    same[$label]="design"
                    echo "  - so it differs by design there${why:+ ($why)}; the chunks after it are checked" \
                        "only by the model's run below"
                fi
            fi
            rm -f "$work/chunked"
            if [ "$whole" = OK ]; then
                echo "- equals perl's output on the whole file too"
            else
                echo "- differs from perl on the whole file, by design: $(crossing "$f") stretch(es) cross a" \
                    "65,536-byte boundary, and Cleftwise matches a pair only inside one chunk"
            fi ;;
        model)
            if [ "$whole" = OK ]; then
                echo "- equals perl's output (not required: $why)"
            else
                echo "- differs from perl's output; not required: $why"
            fi
            if [ -n "$first_input" ]; then
                # The input is the result of a first run, computed with the
                # model; cleftwise-cli's own first run must give it too.
                local fdir="$work/$label-first" fv
                mkdir -p "$fdir"
                if timeout "$limit" "$cli" --start "$CW_X" --end "$CW_Y" "${cli_opts[@]}" --out "$fdir" \
                    -- "$first_input" >/dev/null 2>&1 || [ $? = 1 ]; then
                    fv=$(cmp -s "$fdir/$(basename "$first_input")" "$f" && echo OK || echo DIFFERENT)
                else
                    fv="not checked (the first run failed or hit the ${limit} s limit)"
                fi
                echo "- this input, the first run's result by bench/model.py, equals cleftwise-cli's own first run on $(basename "$first_input"): $fv"
                rm -rf "$fdir"
                [ "$fv" = DIFFERENT ] && same[$label]=DIFFERENT
            fi
            local mk=$model_own size v
            size=$(stat -c %s "$f")
            [ "$model_kib_given" = 1 ] && mk=$model_kib
            if [ "$mk" = 0 ]; then
                echo "- step-by-step reading (bench/model.py): not run"
                [ -z "${same[$label]}" ] && same[$label]="not checked"
            else
                v=$(model_check_out "$label" "$f" "$mk" "$ours")
                local span="the whole file"
                [ "$((mk * 1024))" -lt "$size" ] && span="the first $mk KiB of input (that much of the output)"
                echo "- equals the step-by-step reading (bench/model.py) on $span: $v"
                [ -z "${same[$label]}" ] && case "$v" in
                    OK) same[$label]="= model ($( [ "$span" = "the whole file" ] && echo whole || echo "first $mk KiB"))" ;;
                    DIFFERENT*) same[$label]=DIFFERENT ;;
                    *) same[$label]="not checked ($v)" ;;
                esac
            fi
            if [ -d "$work/$label-python" ]; then
                echo "- (python3 equals perl's: $(cmp -s "$work/$label-python/$name" "$work/$label-perl/$name" && echo OK || echo DIFFERENT)$(
                    [ -d "$work/$label-sed" ] && echo "; sed equals perl's: $(cmp -s "$work/$label-sed/$name" "$work/$label-perl/$name" && echo OK || echo DIFFERENT)"))"
            fi
            return ;;
        design)
            same[$label]="design"
            if [ "$whole" = OK ]; then
                echo "- equals perl's output (a difference was expected by design: $why)"
            else
                echo "- differs from perl by design: $why"
            fi ;;
    esac
    local mk=$model_kib size
    size=$(stat -c %s "$f")
    [ "$mk" != 0 ] && [ -n "$model_whole" ] && [ "$size" -le "$((model_whole * 1024))" ] &&
        mk=$((size / 1024))
    if [ "$mk" = 0 ]; then
        echo "- step-by-step reading (bench/model.py): not run"
    else
        local v; v=$(model_check "$label" "$f" "$((mk * 1024))")
        case "$v" in DIFFERENT*) same[$label]=DIFFERENT ;; esac
        echo "- equals the step-by-step reading (bench/model.py) on the first $mk KiB: $v"
    fi
    if [ -d "$work/$label-python" ]; then
        echo "- (python3 equals perl's: $(cmp -s "$work/$label-python/$name" "$work/$label-perl/$name" && echo OK || echo DIFFERENT)$(
            [ -d "$work/$label-sed" ] && echo "; sed equals perl's: $(cmp -s "$work/$label-sed/$name" "$work/$label-perl/$name" && echo OK || echo DIFFERENT)"))"
    fi
}

# corpus_table LABEL [TOOL...]: measures the tools (default all) on one shape.
corpus_table() {
    local label=$1; shift
    shape "$label"
    local tools=("$@")
    [ ${#tools[@]} -eq 0 ] && tools=(cleftwise perl python sed copy)
    echo "-- $title" >&2
    local t shown=()
    for t in "${tools[@]}"; do
        [ "$t" = sed ] && [ -z "$sed_expr" ] && continue
        measure "$t" "$label" "${files[@]}"
        shown+=("$t")
    done
    local base=${median[$label,cleftwise]}
    echo "### $title"
    echo
    echo "X=\`$CW_X\` Y=\`$CW_Y\`, cleftwise-cli options: ${cli_opts[*]:-none}"
    echo
    echo "| tool | median wall s | cleftwise-cli / this | peak memory | median CPU s (user+sys) |"
    echo "|---|---:|---:|---:|---:|"
    for t in "${shown[@]}"; do
        local med=${median[$label,$t]}
        [ "$med" = timeout ] && med=">$limit (timeout)"
        echo "| $(tool_name "$t" "$kind") | $med | $(ratio "$base" "${median[$label,$t]}") | $(fmt_mem "${mem[$label,$t]}") | ${cpu[$label,$t]} |"
    done
    [ -z "$sed_expr" ] && echo "| sed -z | not run: no one expression matches up to the first multi-byte end marker here | | | |"
    echo
    if [ "$kind" = many ]; then
        if [ "$base" = timeout ]; then
            same[$label]="not checked (cleftwise-cli hit the time limit)"
        else
            same[$label]=$(same_output "$work/$label-cleftwise" "$work/$label-perl")
        fi
        echo "- equals perl's output byte for byte, every file: ${same[$label]}"
        echo "- (python3 equals perl's: $(same_output "$work/$label-python" "$work/$label-perl");" \
            "sed equals perl's: $(same_output "$work/$label-sed" "$work/$label-perl"))"
    else
        check_output "$label"
    fi
    echo
    [ "$keep" = 1 ] || for t in "${shown[@]}"; do rm -rf "${work:?}/$label-$t"; done
}

summary=()
# A speed figure only counts when the output is right.
checked() {
    case "${same[$1]}" in
        DIFFERENT) echo "$2 (output DIFFERENT where it must be equal)" ;;
        *) echo "$2" ;;
    esac
}
single_target() {  # single_target LABEL
    local r; r=$(ratio "${median[$1,cleftwise]}" "${median[$1,perl]}")
    summary+=("$title: cleftwise-cli / perl = $r (target <= 0.5): $(checked "$1" "$(verdict "$r" 0.5)")")
}
for label in single random random200 log nested dense dense-lb html angle angle8; do
    if part "$label"; then
        corpus_table "$label"
        single_target "$label"
    fi
done
for label in many manyrand; do
    if part "$label"; then
        corpus_table "$label"
        r=$(ratio "${median[$label,cleftwise]}" "${median[$label,perl]}")
        summary+=("$title: cleftwise-cli / perl loop = $r (target <= 0.8): $(checked "$label" "$(verdict "$r" 0.8)")")
    fi
done
if part sparse && [ "$big" = 1 ]; then
    corpus_table sparse cleftwise perl copy
    single_target sparse
    mib=$(awk -v k="${mem[sparse,cleftwise]}" 'BEGIN { printf "%.1f", k / 1024 }')
    summary+=("peak memory of cleftwise-cli on the 512 MiB file with a stretch about every 64 KiB = $mib MiB (target <= 16 MiB): $(verdict "$mib" 16)")
    rm -f "$corpus/sparse/sparse-512m.txt"
fi

# doubling_table NAME LABEL...: cleftwise-cli on files of doubling sizes.
doubling_table() {
    local name=$1; shift
    echo "-- doubling test: $name" >&2
    echo "### Doubling test: $name"
    echo
    shape "$1"
    echo "X=\`$CW_X\` Y=\`$CW_Y\`, cleftwise-cli options: ${cli_opts[*]:-none}"
    echo
    echo "| size | median wall s | time / previous size's | peak memory | median CPU s (user+sys) | output check |"
    echo "|---:|---:|---:|---:|---:|---|"
    local prev="" prev_size="" stopped=0 wrong=0 worst="" label s f med r per shown eq
    for label in "$@"; do
        shape "$label"
        f=${files[0]}
        s=$(basename "$f" | tr -dc '0-9' | sed 's/^0*//')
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
        shown=$med eq=""
        if [ "$med" = timeout ]; then
            shown=">$limit (timeout)"
            stopped=1
            worst="timeout"
        else
            if [ "$check" = chunk ]; then
                eq=$(perl_chunked "$f" | cmp -s - "$work/$label-cleftwise/$(basename "$f")" &&
                    echo "equals perl per chunk: OK" || echo "equals perl per chunk: DIFFERENT")
            else
                eq=$(perl -0777 -pe "$perl_expr" "$f" | cmp -s - "$work/$label-cleftwise/$(basename "$f")" &&
                    echo "equals perl: OK" || echo "equals perl: DIFFERENT")
            fi
            case "$eq" in *DIFFERENT) wrong=1 ;; esac
        fi
        echo "| $s MiB | $shown | $r | $(fmt_mem "${mem[$label,cleftwise]}") | ${cpu[$label,cleftwise]} | $eq |"
        prev=$med prev_size=$s
        rm -rf "$work/$label-cleftwise"
    done
    echo
    [ "$wrong" = 1 ] && summary+=("doubling ($name): output DIFFERENT where it must be equal, some size: NOT MET")
    if [ "$worst" = timeout ]; then
        summary+=("doubling ($name): a size hit the ${limit} s limit: NOT MET")
    else
        summary+=("doubling ($name): largest time ratio per doubling = $worst (target <= 2.2): $(verdict "$worst" 2.2)")
    fi
}
if part doubling; then
    d_labels=(d16m d32m d64m d128m)
    [ "$big" = 1 ] && d_labels+=(d512m)
    doubling_table "block-laid distinct stretches (today's corpus)" "${d_labels[@]}"
    [ "$big" = 1 ] && rm -f "$corpus/doubling/d512m.txt"
fi
if part dense-doubling; then
    doubling_table "dense stretches, --remove-markers --replace -" dense8m dense16m dense32m
fi

# --- file formats, strays and re-runs ------------------------------------------
# A table per file (every tool), then per part the growth of cleftwise-cli's
# time with the size and the targets: at most 0.5x perl's wall time (1.0x at
# the very least), at most 2.2x the time per doubling of the size, and a peak
# resident set of at most 16 MiB plus the bytes of the distinct pieces.
format_rows=()
fmt_size() {
    awk -v b="$1" 'BEGIN { if (b >= 1048576) printf "%.3g MiB", b / 1048576; else printf "%.3g KiB", b / 1024 }'
}
format_part() {  # format_part PART LABEL...
    local name=$1; shift
    local label prev="" prev_bytes="" worst="" steps=() bytes med r q per pc pd pb pl tgt mib
    for label in "$@"; do
        corpus_table "$label"
        bytes=$(stat -c %s "${files[0]}")
        med=${median[$label,cleftwise]}
        read -r pc pd pb pl < <(piece_figures "${files[0]}")
        r=$(ratio "$med" "${median[$label,perl]}")
        tgt=$(awk -v b="$pb" 'BEGIN { printf "%.1f", 16 + b / 1048576 }')
        mib=$(awk -v k="${mem[$label,cleftwise]}" 'BEGIN { if (k == "") print "?"; else printf "%.1f", k / 1024 }')
        summary+=("$title: cleftwise-cli / perl = $r (target <= 0.5: $(checked "$label" "$(verdict "$r" 0.5)"); at least <= 1.0: $(verdict "$r" 1.0))")
        summary+=("$title: peak memory $mib MiB (target <= 16 MiB + $(awk -v b="$pb" 'BEGIN { printf "%.1f", b / 1048576 }') MiB of distinct pieces = $tgt MiB): $(verdict "$mib" "$tgt")")
        local shown=$med
        [ "$med" = timeout ] && shown="timeout (>$limit)"
        format_rows+=("| $name | $(fmt_size "$bytes") | $shown | ${median[$label,perl]} | $r | $mib MiB | $tgt MiB | $pc, $pd, $pb, $pl | ${same[$label]} |")
        if [ -n "$prev" ]; then
            q=$(ratio "$med" "$prev")
            # The time ratio of this size step as a ratio per doubling of the
            # size (q^(1/n) for a step of n doublings), which the target
            # bounds; for a step well short of a doubling (320 to 384 KiB) the
            # line shows the ratio allowed for the step instead, 2.2^n.
            per=$(awk -v q="$q" -v a="$bytes" -v b="$prev_bytes" 'BEGIN {
                if (q !~ /^[0-9.]+$/) { print "n/a"; exit }
                n = log(a / b) / log(2); if (n > 0.9 && n < 1.1) printf "%.2f", q; else printf "%.2f", q ^ (1 / n) }')
            local n_dbl
            n_dbl=$(awk -v a="$bytes" -v b="$prev_bytes" 'BEGIN { printf "%.2f", log(a / b) / log(2) }')
            if [ "$per" = "$q" ]; then
                steps+=("$(fmt_size "$prev_bytes") to $(fmt_size "$bytes"): $q")
            elif awk -v n="$n_dbl" 'BEGIN { exit !(n < 0.5) }'; then
                steps+=("$(fmt_size "$prev_bytes") to $(fmt_size "$bytes") ($n_dbl of a doubling): $q, at most $(
                    awk -v n="$n_dbl" 'BEGIN { printf "%.2f", 2.2 ^ n }') allowed")
            else
                steps+=("$(fmt_size "$prev_bytes") to $(fmt_size "$bytes"): $q (per doubling $per)")
            fi
            if [ "$per" = n/a ]; then
                worst=n/a
            elif [ "$worst" != n/a ]; then
                worst=$(awk -v w="$worst" -v p="$per" 'BEGIN { if (w == "" || p + 0 > w + 0) print p; else print w }')
            fi
        fi
        prev=$med prev_bytes=$bytes
    done
    if [ ${#steps[@]} -gt 0 ]; then
        local joined; joined=$(printf '%s; ' "${steps[@]}")
        if [ "$worst" = n/a ]; then
            summary+=("growth ($name): ${joined%; } (a size hit the ${limit} s limit): NOT MEASURED")
        else
            summary+=("growth ($name): cleftwise-cli time ratio ${joined%; } (target <= 2.2 per doubling): $(verdict "$worst" 2.2)")
        fi
    fi
}
part csrc && format_part csrc csrc
part json && format_part json json
part mdtable && format_part mdtable mdtable
part csv && format_part csv csv
part mdcode && format_part mdcode mdcode
part rules && format_part rules rules
part pairs && format_part pairs pairs
part rerun-html && format_part rerun-html rerun-html-1m rerun-html-2m
part rerun-csv && format_part rerun-csv rerun-csv-64k rerun-csv-128k
part crlf && format_part crlf crlf-64k crlf-128k
part sites && format_part sites sites-1m sites-2m sites-4m
part strays && format_part strays strays-128k strays-256k
part tokens && format_part tokens tokens-256k tokens-512k
part crlfrun && format_part crlfrun crlfrun-320k crlfrun-384k
if [ ${#format_rows[@]} -gt 0 ]; then
    echo "### File formats, strays and re-runs, one line per file"
    echo
    echo "Wall s are medians; memory is cleftwise-cli's peak resident set; pieces as the engine"
    echo "collects them: count, distinct, bytes of the distinct ones, longest."
    echo
    echo "| part | input | cleftwise-cli s | perl s | / perl | peak memory | memory target | pieces | output |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
    for line in "${format_rows[@]}"; do echo "$line"; done
    echo
fi

echo "### Targets"
echo
for line in "${summary[@]}"; do echo "- $line"; done
echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"

[ "$keep" = 1 ] || rm -rf "$work"
