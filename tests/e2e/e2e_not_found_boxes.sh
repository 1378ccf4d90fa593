#!/usr/bin/env bash
# Drives the Cleftwise window on a private X server over 2,000 files, 200 of
# which lack the markers, and compares what it writes with the command line.
#
#   e2e_not_found_boxes.sh CLEFTWISE CLEFTWISE-CLI
#
# Steps: start the window with the folder of files as its argument (added as
# a dropped folder is), type the markers and the results folder, press
# "Start Removing"; at the first "String not found in: " box tick "Don't
# show this again during this run"; the run then shows only "Done." and its
# summary, which names each file once: the 200 without the markers (copied
# through the clipboard and checked) and the 1,800 changed.
# Every file the window wrote must equal, byte for byte, what cleftwise-cli
# writes from the same files with the same markers.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or xclip).
set -euo pipefail

readonly SKIP=77
app=${1:?usage: e2e_not_found_boxes.sh CLEFTWISE CLEFTWISE-CLI}
cli=$(readlink -f "${2:?usage: e2e_not_found_boxes.sh CLEFTWISE CLEFTWISE-CLI}")

for tool in Xvfb xdotool xclip python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit "$SKIP"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-e2e-boxes.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -s "$work/app.log" ]; then
    echo "--- output of cleftwise:"
    cat "$work/app.log"
  fi
  exit 1
}

# shellcheck source=tests/e2e/wait_for.sh
. "$(dirname "$0")/wait_for.sh"

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n1 "$work/displayfd") || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

mkdir -p "$work/home" "$work/config" "$work/in" "$work/window out" "$work/cli out"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=xcb BROWSER=true
unset WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP DESKTOP_SESSION

# 2,000 files; every tenth lacks the markers. The others hold one to three
# pieces, an unclosed start marker or a line break, each a little different.
python3 - "$work/in" <<'EOF'
import os, sys
folder = sys.argv[1]
for i in range(2000):
    if i % 10 == 3:
        text = f"file {i}: no markers here, only [[ half of them\n"
    else:
        pieces = "".join(f"keep {k} [[cut {i}.{k}]] " for k in range(1 + i % 3))
        tail = "[[ never closed\n" if i % 7 == 0 else "\r\nend\n"
        text = f"file {i}: {pieces}{tail}"
    with open(os.path.join(folder, f"f{i:04d}.txt"), "w", newline="") as f:
        f.write(text)
EOF

title='^Cleftwise$'
"$app" "$work/in" >>"$work/app.log" 2>&1 &
app_pid=$!
main_window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
  fail "the window did not appear"
xdotool windowfocus "$main_window"

message_box() {
  xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -vx "$main_window" | head -n1
}
box_shown() { [ -n "$(message_box)" ]; }
# Presses keys in the box that shows within $1 tenths of a second.
box=
keys_in_box() {
  local tries=$1
  shift
  wait_for "$tries" box_shown || return 1
  box=$(message_box)
  xdotool windowfocus "$box"
  sleep 0.2
  xdotool key "$@"
}
# The box keys were last pressed in is gone (the next one may be up already).
box_gone() { ! xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -qx "$box"; }

twips_centre() {
  local x=0 y=0 w h
  while [ $# -gt 2 ]; do
    x=$((x + $1))
    y=$((y + $2))
    shift 2
  done
  w=$1 h=$2
  echo "$(((x + w / 2) / 15)) $(((y + h / 2) / 15))"
}
read -r start_marker_x start_marker_y < <(twips_centre 120 3270 120 240 240 300 7200 765)
read -r end_marker_x end_marker_y < <(twips_centre 120 3270 120 1530 240 300 7200 765)
read -r results_folder_x results_folder_y < <(twips_centre 120 8250 240 300 6630 345)
read -r start_x start_y < <(twips_centre 120 9180 7800 405)
click() { xdotool mousemove --window "$main_window" "$1" "$2" click 1; }
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 4 -- "$3"
}

type_into "$start_marker_x" "$start_marker_y" '[['
type_into "$end_marker_x" "$end_marker_y" ']]'
type_into "$results_folder_x" "$results_folder_y" "$work/window out"
click "$start_x" "$start_y"

# The first box of a file without the markers: Tab to the check box, tick it
# with Space, then Return for OK.
keys_in_box 600 Tab space Return || fail "no \"String not found in: \" box"
wait_for 50 box_gone || fail "the first box stayed open"
# Then only the run's last message.
keys_in_box 600 Return || fail "no message after the first box"
wait_for 50 box_gone || fail "the last message stayed open"
# And the summary of a run with files that lack the markers: its list names
# every file once, in one class; Escape closes it.
keys_in_box 100 ctrl+a ctrl+c || fail "no summary after the run's last message"
sleep 0.3
timeout 5 xclip -o -selection clipboard >"$work/summary.txt" || fail "could not read the summary"
xdotool key Escape
wait_for 50 box_gone || fail "the summary stayed open after Escape"
[ "$(grep -c '^Without the markers: ' "$work/summary.txt")" -eq 200 ] &&
  [ "$(grep -c '^Changed: ' "$work/summary.txt")" -eq 1800 ] &&
  [ "$(wc -l <"$work/summary.txt")" -ge 1999 ] ||
  fail "the summary does not name 200 files without the markers and 1800 changed"
sed -n 's/^Without the markers: //p' "$work/summary.txt" >"$work/listed.txt"
if wait_for 10 box_shown; then
  fail "a further box after the run's last message"
fi

python3 - "$work/in" "$work/listed.txt" <<'EOF' || fail "the list does not name the files without the markers"
import os, sys
folder, listed = sys.argv[1], sys.argv[2]
lacking = sorted(os.path.join(folder, f"f{i:04d}.txt") for i in range(2000) if i % 10 == 3)
got = open(listed, encoding="utf-8").read().split("\n")
got = [name for name in got if name]
if sorted(got) != lacking:
    print(f"listed {len(got)} names, expected {len(lacking)}: {got[:3]}...")
    sys.exit(1)
print(f"the summary names the {len(got)} files without the markers")
EOF

(cd "$work/in" && "$cli" >"$work/cli.log" 2>&1 --start '[[' --end ']]' --out "$work/cli out" --quiet -- *.txt) ||
  [ $? -eq 1 ] || fail "cleftwise-cli failed"
diff -r "$work/window out" "$work/cli out" >/dev/null || fail "the window wrote other bytes than cleftwise-cli"
count=$(find "$work/window out" -type f | wc -l)
[ "$count" -eq 2000 ] || fail "the window wrote $count files, expected 2000"
echo "all $count results equal cleftwise-cli's, byte for byte"

python3 "$(cd "$(dirname "$0")" && pwd)/close_window.py" "$main_window"
app_exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 100 app_exited || fail "the program did not end when its window was closed"
app_pid=
echo "PASS"
