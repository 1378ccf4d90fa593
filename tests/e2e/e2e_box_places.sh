#!/usr/bin/env bash
# Where the window's boxes open in a real window manager's frame (Openbox),
# on a 1920x1080 and on an 800x600 screen, and on 800x600 at 200%: each box
# stands centred over the main window and whole on the screen.
#
#   e2e_box_places.sh CLEFTWISE
#
# Boxes looked at: Help, and on the large screen "No files added." (Start
# Removing on the empty list). On 800x600 the window is taller than the
# screen and scrolls; its Help button is still at its top. At 200% Help's
# box is taller than the screen and is made to fit it.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, openbox, xdotool,
# xwininfo or xprop).
set -euo pipefail

readonly SKIP=77
app=${1:?usage: e2e_box_places.sh CLEFTWISE}

for tool in Xvfb openbox xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit "$SKIP"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-boxes.XXXXXX")
xvfb_pid=
wm_pid=
app_pid=
stop_x() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  app_pid= wm_pid= xvfb_pid=
}
cleanup() {
  stop_x
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/app.log" ] && { echo "--- output of cleftwise:"; cat "$work/app.log"; }
  exit 1
}

# shellcheck source=tests/e2e/wait_for.sh
. "$(dirname "$0")/wait_for.sh"
# shellcheck source=tests/e2e/frame_edges.sh
. "$(dirname "$0")/frame_edges.sh"

title='^Cleftwise$'
main_window=


message_box() {
  xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -vx "$main_window" | head -n1
}
box_shown() { [ -n "$(message_box)" ]; }
no_box_shown() { [ -z "$(message_box)" ]; }
framed() { frame_edges "$1" >/dev/null 2>&1; }

# Where the box just opened stands: over the main window's middle (its
# frame's middle within 40 pixels of the window frame's middle, or as near
# as the screen lets it be) and whole on the screen. The box is closed with
# Return.
check_box() {
  local what=$1 sw=$2 sh=$3 box wl wt wr wb bl bt br bb
  wait_for 100 box_shown || fail "no box after $what on ${sw}x${sh}"
  box=$(message_box)
  wait_for 50 framed "$box" || fail "the box after $what got no frame"
  # The box settles where it is put: looked at again, for up to 3 s (a
  # loaded machine may show it before the window puts it back where it was
  # fitted), until it stands where it should.
  local tries=30 bx by want_x want_y
  while :; do
    read -r wl wt wr wb <<<"$(frame_edges "$main_window")"
    read -r bl bt br bb <<<"$(frame_edges "$box")"
    local wx=$(((wl + wr) / 2)) wy=$(((wt + wb) / 2))
    bx=$(((bl + br) / 2)) by=$(((bt + bb) / 2))
    # Centred over the window, then moved onto the screen where it stood off it.
    want_x=$wx want_y=$wy
    local half_w=$(((br - bl) / 2)) half_h=$(((bb - bt) / 2))
    [ "$want_x" -lt "$half_w" ] && want_x=$half_w
    [ "$want_y" -lt "$half_h" ] && want_y=$half_h
    [ "$want_x" -gt $((sw - half_w)) ] && want_x=$((sw - half_w))
    [ "$want_y" -gt $((sh - half_h)) ] && want_y=$((sh - half_h))
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || { [ "$bl" -ge 0 ] && [ "$bt" -ge 0 ] && [ "$br" -le "$sw" ] &&
      [ "$bb" -le "$sh" ] && [ $((bx - want_x)) -le 40 ] && [ $((want_x - bx)) -le 40 ] &&
      [ $((by - want_y)) -le 40 ] && [ $((want_y - by)) -le 40 ]; }; then
      break
    fi
    sleep 0.1
  done
  echo "$what on ${sw}x${sh}: window frame $wl,$wt-$wr,$wb; box frame $bl,$bt-$br,$bb"
  if [ "$bl" -lt 0 ] || [ "$bt" -lt 0 ] || [ "$br" -gt "$sw" ] || [ "$bb" -gt "$sh" ]; then
    failures=$((failures + 1))
    echo "FAIL: the box after $what is not whole on the ${sw}x${sh} screen"
  elif [ $((bx - want_x)) -gt 40 ] || [ $((want_x - bx)) -gt 40 ] ||
    [ $((by - want_y)) -gt 40 ] || [ $((want_y - by)) -gt 40 ]; then
    failures=$((failures + 1))
    echo "FAIL: the box after $what has its middle at $bx,$by, not near $want_x,$want_y"
  fi
  xdotool windowfocus "$box" key Return
  wait_for 50 no_box_shown || fail "the box after $what stayed open"
}

failures=0
for setting in 1920x1080@1 800x600@1 800x600@2; do
  screen=${setting%@*} scale=${setting#*@}
  sw=${screen%x*} sh=${screen#*x}
  mkfifo "$work/displayfd.$setting"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
    3>"$work/displayfd.$setting" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display=$(timeout 10 head -n1 "$work/displayfd.$setting") ||
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$display"
  rm -rf "$work/home" "$work/config"
  mkdir -p "$work/home" "$work/config"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
  export QT_QPA_PLATFORM=xcb BROWSER=true
  unset WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_SCALE_FACTOR

  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for 100 wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

  QT_SCALE_FACTOR=$scale "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  main_window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
    fail "the window did not appear on $screen"
  wait_for 50 framed "$main_window" || fail "the window got no frame on $screen"
  # The window settles into its place (it is fitted again once its frame is known).
  sleep 1
  xdotool windowfocus "$main_window"

  # Help: the top button, 8,8 and 520x27 pixels inside the window (at 100%).
  xdotool mousemove --window "$main_window" $((268 * scale)) $((21 * scale)) click 1
  check_box "Help at $((scale * 100))%" "$sw" "$sh"
  if [ "$screen" = 1920x1080 ]; then
    # Start Removing: the bottom button, 8,612 and 520x27.
    xdotool mousemove --window "$main_window" 268 625 click 1
    check_box "Start Removing" "$sw" "$sh"
  fi
  stop_x
done

[ "$failures" -eq 0 ] || fail "$failures boxes stood in the wrong place"
echo "PASS"
