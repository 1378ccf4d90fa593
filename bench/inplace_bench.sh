#!/usr/bin/env bash
# Times cleftwise-cli --in-place side by side with GNU sed -i and perl -pi on
# many small files, as a folder of notes or sources has them: 3,000 files of
# 1 to 12 KiB of text lines, most with a few stretches between the markers on
# one line, some with none. Every tool gets a fresh copy of the corpus for
# every run; the results of the three are checked equal. Prints the median
# wall time of each and cleftwise-cli's time over sed's.
#
# sed and perl replace a file without waiting for its new content to reach
# the disk; cleftwise-cli does wait (a power cut must not lose a file replaced
# by its own result), so the figure shows what that promise costs. With
# --writer, another program writes into a file of the same disk all along
# (dd, 256 MiB at a time): waiting for the whole disk would wait for it too.
#
# Usage: bench/inplace_bench.sh [--runs N] [--files N] [--dir DIR] [--writer] [PATH/TO/cleftwise-cli]
#   --dir DIR   where the copies are made (default: a new folder under
#               $TMPDIR); put it on the disk you want to measure
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli="$here/../build/bin/cleftwise-cli"
runs=5
files=3000
base=${TMPDIR:-/tmp}
writer=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --files) files=$2; shift 2 ;;
        --dir) base=$2; shift 2 ;;
        --writer) writer=1; shift ;;
        -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) cli=$1; shift ;;
    esac
done
[ -x "$cli" ] || { echo "inplace_bench.sh: no cleftwise-cli at $cli" >&2; exit 2; }
cli=$(readlink -f "$cli")
work=$(mktemp -d "$base/cleftwise-inplace.XXXXXX")
writer_pid=
trap '[ -z "$writer_pid" ] || kill "$writer_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The corpus: random words, a stretch on about one line in eight, in 70% of
# the files (seeded, so every run of the script measures the same files).
python3 - "$work/corpus" "$files" <<'EOF'
import os, random, sys
out, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(18)
words = ("the of and to in is for on that with as by this be are from at or "
         "an it not which have has was were will can all more one new file "
         "text line value data note page item list name time").split()
for k in range(count):
    sub = os.path.join(out, "d%02d" % (k % 30))
    os.makedirs(sub, exist_ok=True)
    size = rng.randint(1024, 12 * 1024)
    marked = rng.random() < 0.7
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
        if marked and rng.random() < 0.125:
            cut = rng.randint(0, len(line))
            inner = " ".join(rng.choice(words) for _ in range(rng.randint(1, 6)))
            line = line[:cut] + "<removeme>" + inner + "</removeme>" + line[cut:]
        lines.append(line + "\n")
        total += len(lines[-1])
    with open(os.path.join(sub, "f%04d.txt" % k), "w") as f:
        f.write("".join(lines))
EOF

list="$work/list"
(cd "$work/corpus" && find . -type f | sort) > "$list"

# run_ms TOOL: median wall time of the tool over fresh copies, in ms.
run_ms() {
    local tool=$1 times=() t0 t1
    for _ in $(seq "$runs"); do
        rm -rf "$work/copy"
        cp -a "$work/corpus" "$work/copy"
        sync
        cd "$work/copy"
        t0=$(date +%s%N)
        case "$tool" in
            cleftwise) xargs -a "$list" -d '\n' "$cli" --start '<removeme>' --end '</removeme>' \
                           --in-place --quiet -- >/dev/null 2>&1 || [ $? = 1 ] ;;
            sed) xargs -a "$list" -d '\n' sed -i 's|<removeme>[^<]*</removeme>|<removeme></removeme>|g' ;;
            perl) xargs -a "$list" -d '\n' perl -pi -e 's|<removeme>[^<]*</removeme>|<removeme></removeme>|g' ;;
        esac
        t1=$(date +%s%N)
        cd "$work"
        times+=($(((t1 - t0) / 1000)))
    done
    rm -rf "$work/result-$tool"
    mv "$work/copy" "$work/result-$tool"
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", v[int((NR + 1) / 2)] / 1000 }'
}

if [ "$writer" = 1 ]; then
    (while :; do dd if=/dev/zero of="$work/writer.bin" bs=1M count=256 2>/dev/null; done) &
    writer_pid=$!
fi
echo "files: $files; runs: $runs (median); writer: $writer; cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "folder: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
c=$(run_ms cleftwise)
s=$(run_ms sed)
p=$(run_ms perl)
diff -r "$work/result-cleftwise" "$work/result-sed" >/dev/null ||
    { echo "inplace_bench.sh: cleftwise-cli and sed -i differ" >&2; exit 1; }
diff -r "$work/result-perl" "$work/result-sed" >/dev/null ||
    { echo "inplace_bench.sh: perl -pi and sed -i differ" >&2; exit 1; }
printf '%-22s %8s\n' "tool" "ms"
printf '%-22s %8s\n' "cleftwise-cli --in-place" "$c" "sed -i" "$s" "perl -pi" "$p"
awk -v c="$c" -v s="$s" -v p="$p" 'BEGIN { printf "cleftwise-cli / sed -i = %.2f; / perl -pi = %.2f (target: at most 1.2 over sed -i)\n", c / s, c / p }'
