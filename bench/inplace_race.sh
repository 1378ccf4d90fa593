#!/usr/bin/env bash
# In place beside a logger: another program appends a numbered line to a
# random file of the folder every 0.2 ms (O_APPEND, as a logger does) while
# cleftwise-cli --in-place edits the folder's 2,000 small files. Afterwards
# every appended line must be in its file, unless the file was named as
# "changed while it was edited" (left as it is, so then the line is there
# too) or the line came after the rename, into the old file that the name no
# longer holds (the same window sed -i has: microseconds). Prints the lines
# appended, the lines lost, the files reported as changed and the exit code;
# with --sed, the same for sed -i, side by side.
#
# Usage: bench/inplace_race.sh [--files N] [--runs N] [--sed] [PATH/TO/cleftwise-cli]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli="$here/../build/bin/cleftwise-cli"
files=2000
runs=2
with_sed=0
while [ $# -gt 0 ]; do
    case "$1" in
        --files) files=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --sed) with_sed=1; shift ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) cli=$1; shift ;;
    esac
done
[ -x "$cli" ] || { echo "inplace_race.sh: no cleftwise-cli at $cli" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-race.XXXXXX")
trap 'rm -rf "$work"' EXIT

race() {  # tool: cleftwise or sed
    python3 - "$work/d" "$files" "$1" "$cli" <<'EOF'
import os, random, shutil, subprocess, sys, threading, time
folder, count, tool, cli = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
rng = random.Random(36)
names = []
for k in range(count):
    name = os.path.join(folder, "f%04d.log" % k)
    with open(name, "w") as f:
        f.write("log %d <x>secret</x> line\n" % k * rng.randint(1, 40))
    names.append(name)
appended = []
stop = threading.Event()
def writer():
    n = 0
    while not stop.is_set():
        name = rng.choice(names)
        line = "APPENDED %d\n" % n
        fd = os.open(name, os.O_WRONLY | os.O_APPEND)
        os.write(fd, line.encode())
        os.close(fd)
        appended.append((name, line))
        n += 1
        time.sleep(0.0002)
t = threading.Thread(target=writer)
t.start()
time.sleep(0.05)
if tool == "sed":
    cmd = ["sed", "-i", "s/<x>[^<]*<\\/x>//g"] + names
else:
    cmd = [cli, "--start", "<x>", "--end", "</x>", "--in-place", "--folder", folder]
p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
stop.set()
t.join()
changed = sum("changed while it was edited" in l for l in p.stderr.splitlines())
lost = 0
for name, line in appended:
    with open(name) as f:
        if line not in f.read():
            lost += 1
print("%-9s appended %5d  lost %4d  reported changed %4d  exit %d"
      % (tool, len(appended), lost, changed, p.returncode))
EOF
}

for _ in $(seq "$runs"); do
    race cleftwise
    [ "$with_sed" = 0 ] || race sed
done
