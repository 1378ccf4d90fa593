#!/usr/bin/env bash
# Drives the Cleftwise window on a private X server as a person would, and
# checks what it writes.
#
#   e2e_window.sh CLEFTWISE [SCREENSHOT.png [SAMPLES]]
#
# CLEFTWISE is the built or the installed executable (a symbolic link to it
# works too). SAMPLES is the folder its samples are expected in: by default
# "Samples" beside the real file, as in the build; an installed window finds
# them in its data folder. The run uses a temporary HOME and
# XDG_CONFIG_HOME, never the user's own settings.
#
# Steps: type two markers and the results folder, press "Load Sample/Example
# Files" and answer No, type a replacement and tick "remove 'Start with' and
# 'End with' also", press "Start Removing", confirm the one message, compare
# every output byte for byte with a result computed here from the sample
# files; then close the window, start again and read the fields back through
# the X selection; finally save a screenshot of the restarted window.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or xclip).
set -euo pipefail

readonly SKIP=77
app=${1:?usage: e2e_window.sh CLEFTWISE [SCREENSHOT.png [SAMPLES]]}
screenshot=${2:-}

for tool in Xvfb xdotool xclip python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit "$SKIP"
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
real_app=$(readlink -f "$app")
samples=${3:-"$(dirname "$real_app")/Samples"}
[ -x "$real_app" ] || { echo "FAIL: no executable at $app"; exit 1; }
[ -d "$samples" ] || { echo "FAIL: no Samples folder at $samples"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-e2e.XXXXXX")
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

# A private X server on a display number it picks itself.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n1 "$work/displayfd") || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
echo "X server on $DISPLAY"

mkdir -p "$work/home" "$work/config" "$work/results dir"
results="$work/results dir"
settings="$work/config/Quillmere/Cleftwise.ini"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP DESKTOP_SESSION
# The window visits its home page on about one start in a hundred; without a
# desktop, xdg-open hands the address to $BROWSER, here a program that does nothing.
export BROWSER=true

title='^Cleftwise$'
main_window=

start_app() {
  "$app" "$@" >>"$work/app.log" 2>&1 &
  app_pid=$!
  main_window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
    fail "the window did not appear"
  # Keystrokes go to the focused window; there is no window manager to give it focus.
  xdotool windowfocus "$main_window"
}

# The message boxes carry the window's title; they are the visible windows
# of that name other than the main window.
message_box() {
  xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -vx "$main_window" | head -n1
}
box_shown() { [ -n "$(message_box)" ]; }
no_box_shown() { [ -z "$(message_box)" ]; }

# Answers the message box that shows within $1 tenths of a second with key $2.
answer_box() {
  wait_for "$1" box_shown || return 1
  local box
  box=$(message_box)
  xdotool windowfocus "$box"
  xdotool key "$2"
  wait_for 50 no_box_shown || fail "a message box stayed open after $2"
}

# Control centres in pixels from the window's top left corner: the design
# positions in twips, 15 twips to the pixel, summed over the containers.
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
read -r replacement_x replacement_y < <(twips_centre 120 7410 3960 255 3600 345)
read -r remove_markers_x remove_markers_y < <(twips_centre 120 6270 240 650 600 255)
read -r load_x load_y < <(twips_centre 4080 2805 3840 405)
read -r start_x start_y < <(twips_centre 120 9180 7800 405)

click() { xdotool mousemove --window "$main_window" "$1" "$2" click 1; }

# Replaces the contents of the text box at (x, y) by typing.
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 4 -- "$3"
}

# The contents of the text box at (x, y): select all, read the X selection.
read_field() {
  click "$1" "$2"
  xdotool key ctrl+a
  sleep 0.1
  timeout 5 xclip -o -selection primary
}

# One settings value as the window stored it.
setting() {
  python3 - "$settings" "$1" <<'EOF'
import configparser, sys
ini = configparser.RawConfigParser(strict=False)
ini.optionxform = str
ini.read(sys.argv[1], encoding="utf-8")
print(ini.get("Cleftwise", sys.argv[2], fallback="<missing>"))
EOF
}
setting_is() { [ "$(setting "$1")" = "$2" ]; }
expect_setting() {
  wait_for 30 setting_is "$1" "$2" || fail "setting $1 is '$(setting "$1")', expected '$2'"
}

# --- first session ----------------------------------------------------------
start_app
[ -f "$settings" ] || fail "no settings file at $settings after the first start"
# The fresh home has no desktop folder: the home folder is the default.
expect_setting Text3 "$HOME/"

type_into "$start_marker_x" "$start_marker_y" '[['
type_into "$end_marker_x" "$end_marker_y" ']]'
type_into "$results_folder_x" "$results_folder_y" "$results"
expect_setting Text1 '[['
expect_setting Text2 ']]'
expect_setting Text3 "$results"

click "$load_x" "$load_y"
# "Would you like ... open the folder ...?" No (Escape) keeps the browser shut.
answer_box 100 Escape || fail "no question after Load Sample/Example Files"
expect_setting Text1 '<removeme>'
expect_setting Text2 '</removeme>'

type_into "$replacement_x" "$replacement_y" '[cut]'
click "$remove_markers_x" "$remove_markers_y"
expect_setting Text5 '[cut]'
expect_setting Check10 1

click "$start_x" "$start_y"
# Every sample holds the markers, so the only message is "Done.".
answer_box 300 Return || fail "no message after Start Removing"
if wait_for 10 box_shown; then
  fail "a second message after Start Removing (a sample without markers?)"
fi

# The results, computed here: each stretch from <removeme> to the next
# </removeme>, markers included, becomes "[cut]".
python3 - "$samples" "$results" <<'EOF' || fail "the results differ from the expected ones"
import os, re, sys
samples, results = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(samples) if os.path.isfile(os.path.join(samples, n)))
written = sorted(n for n in os.listdir(results) if not n.startswith("."))
ok = bool(names)
if written != names:
    print(f"results folder holds {written}, expected {names}")
    ok = False
for name in names:
    with open(os.path.join(samples, name), "rb") as f:
        source = f.read()
    expected = re.sub(rb"<removeme>.*?</removeme>", b"[cut]", source, flags=re.S)
    if expected == source:
        print(f"{name}: sample holds no <removeme> stretch")
        ok = False
    try:
        with open(os.path.join(results, name), "rb") as f:
            got = f.read()
    except OSError as e:
        print(f"{name}: {e}")
        ok = False
        continue
    if got != expected:
        print(f"{name}: got {got!r}\nexpected {expected!r}")
        ok = False
    else:
        print(f"{name}: {len(got)} bytes as expected")
sys.exit(0 if ok else 1)
EOF

# Close the window as its close button would; the program must end.
python3 "$here/close_window.py" "$main_window"
app_exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 100 app_exited || fail "the program did not end when its window was closed"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=

# --- second session: the fields come back -------------------------------------
start_app
check_field() {
  local got
  got=$(read_field "$1" "$2") || fail "could not read the $3 field"
  [ "$got" = "$4" ] || fail "after the restart $3 holds '$got', expected '$4'"
  echo "$3 restored: $got"
}
check_field "$start_marker_x" "$start_marker_y" Text1 '<removeme>'
check_field "$end_marker_x" "$end_marker_y" Text2 '</removeme>'
check_field "$replacement_x" "$replacement_y" Text5 '[cut]'
check_field "$results_folder_x" "$results_folder_y" Text3 "$results"
# Restoring must not write anything back differently.
expect_setting Text1 '<removeme>'
expect_setting Check10 1
python3 "$here/close_window.py" "$main_window"
wait_for 100 app_exited || fail "the program did not end the second time"
app_pid=

# --- a picture of the restored window ----------------------------------------
if [ -n "$screenshot" ]; then
  rm -f "$screenshot"
  timeout 20 "$app" --screenshot "$screenshot" >>"$work/app.log" 2>&1 ||
    fail "cleftwise --screenshot failed"
  python3 - "$screenshot" <<'EOF' || fail "the screenshot is not a picture of the window"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
width, height = struct.unpack(">II", data[16:24])
# The window's client area is 8040 x 9705 twips.
assert (width, height) == (536, 647), f"picture is {width} x {height}"
print(f"screenshot {sys.argv[1]}: {width} x {height}")
EOF
fi

echo "PASS"
