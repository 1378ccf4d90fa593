#!/usr/bin/env bash
# Start-up cost of the two programs, run by hand (not part of ctest):
#
#   bench/startup_bench.sh [--runs N] [--help-runs M] [BINDIR]
#
# - window: time from starting `cleftwise` on a private Xvfb until its main
#   window is mapped, median of N runs (default 15) after one warm-up run
#   that also writes the first settings (sample list). A watcher selects
#   MapNotify on the root window before the program starts, so the figure
#   has no polling delay in it. Target: 300 ms.
# - command line: `cleftwise-cli --help`, median of M runs (default 200),
#   with hyperfine when it is installed, else a loop over date +%s%N.
#   Target: 20 ms.
#
# BINDIR holds cleftwise and cleftwise-cli (default build/bin); an installed
# /usr/bin works too. The window runs with a temporary HOME and
# XDG_CONFIG_HOME, never with your own settings.
set -euo pipefail

runs=15
help_runs=200
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --help-runs) help_runs=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
bindir=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}
app="$bindir/cleftwise"
cli="$bindir/cleftwise-cli"
[ -x "$app" ] && [ -x "$cli" ] || { echo "no cleftwise and cleftwise-cli in $bindir" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "programs: $app, $cli"

# --- window ---------------------------------------------------------------------
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n1 "$work/displayfd")
mkdir -p "$work/home" "$work/config"

DISPLAY=":$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=xcb python3 - "$app" "$runs" <<'EOF'
import ctypes, ctypes.util, os, select, signal, statistics, subprocess, sys, time

app, runs = sys.argv[1], int(sys.argv[2])

class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]

class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]

x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
x.XSelectInput(d, x.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY_MASK)
x.XFlush(d)
fd = x.XConnectionNumber(d)

def window_name(w):
    name = ctypes.c_char_p()
    x.XFetchName(d, w, ctypes.byref(name))
    return name.value or b""

def one_start():
    """Seconds from starting the program until its main window is mapped."""
    while x.XPending(d):  # forget the events of the previous run
        x.XNextEvent(d, ctypes.byref(XEvent()))
    t0 = time.perf_counter()
    proc = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    event = XEvent()
    deadline = t0 + 20
    try:
        while True:
            while x.XPending(d):
                x.XNextEvent(d, ctypes.byref(event))
                if event.type == MAP_NOTIFY and window_name(event.xmap.window) == b"Cleftwise":
                    return time.perf_counter() - t0
            left = deadline - time.perf_counter()
            if left <= 0 or proc.poll() is not None:
                sys.exit("the window did not appear")
            select.select([fd], [], [], min(left, 0.5))
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait()

first = one_start()
times = sorted(one_start() for _ in range(runs))
ms = lambda s: f"{s * 1000:.0f} ms"
print(f"window mapped: median {ms(statistics.median(times))} "
      f"(min {ms(times[0])}, max {ms(times[-1])}, {runs} runs; first start with the "
      f"sample set-up {ms(first)}) - target 300 ms")
EOF

# --- command line ----------------------------------------------------------------
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --runs "$help_runs" --export-json "$work/help.json" \
    "$cli --help" >/dev/null 2>&1
  python3 - "$work/help.json" "$help_runs" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(f"cleftwise-cli --help: median {r['median'] * 1000:.1f} ms (min {r['min'] * 1000:.1f}, "
      f"max {r['max'] * 1000:.1f}, {sys.argv[2]} runs, hyperfine -N) - target 20 ms")
EOF
else
  for _ in $(seq 10); do "$cli" --help >/dev/null; done
  for _ in $(seq "$help_runs"); do
    t0=$(date +%s%N)
    "$cli" --help >/dev/null
    echo $(($(date +%s%N) - t0))
  done | sort -n | awk -v n="$help_runs" '
    { t[NR] = $1 }
    END { m = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
          printf "cleftwise-cli --help: median %.1f ms (min %.1f, max %.1f, %d runs, date +%%s%%N loop) - target 20 ms\n",
                 m / 1e6, t[1] / 1e6, t[n] / 1e6, n }'
fi
