#!/usr/bin/env bash
# The window in a real window manager's frame (Openbox) on a 1366x768 screen
# at 100%, 125%, 150%, 175% and 200%: the whole frame, title bar included,
# is on the screen, and a window too tall for the screen takes its whole
# height (its controls scroll inside it).
#
#   e2e_window_frame.sh CLEFTWISE
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, openbox, xdotool,
# xwininfo or xprop).
set -euo pipefail

readonly SKIP=77
app=${1:?usage: e2e_window_frame.sh CLEFTWISE}

for tool in Xvfb openbox xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit "$SKIP"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-frame.XXXXXX")
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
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

readonly screen_w=1366 screen_h=768
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(timeout 10 head -n1 "$work/displayfd") || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

mkdir -p "$work/home" "$work/config"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=xcb BROWSER=true
unset WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_SCALE_FACTOR

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 100 wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

window=

# On the screen, and, where asked, as tall as the screen (a scaled pixel of
# rounding allowed).
placed() {
  local edges l t r b
  edges=$(frame_edges "$window") || return 1
  read -r l t r b <<<"$edges"
  [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$screen_w" ] && [ "$b" -le "$screen_h" ] ||
    return 1
  if [ "$1" = tall ]; then
    [ "$t" -le 2 ] && [ "$b" -ge $((screen_h - 3)) ] || return 1
  fi
}

failures=0
for scale in 1 1.25 1.5 1.75 2; do
  # At 100% the window keeps its design (647 pixels high plus its frame);
  # scaled, it is taller than the screen.
  want=tall
  [ "$scale" = 1 ] && want=fits
  QT_SCALE_FACTOR=$scale "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Cleftwise$' | head -n1) ||
    fail "the window did not appear at $scale"
  # The window manager frames it, and the window settles into its place.
  if wait_for 150 placed "$want"; then
    echo "at $scale: frame at $(frame_edges "$window") on ${screen_w}x${screen_h}: ok"
  else
    echo "FAIL at $scale: frame at $(frame_edges "$window" || echo unknown) (left top right bottom)," \
      "wanted on ${screen_w}x${screen_h}$([ "$want" = tall ] && echo ', the whole height')"
    failures=$((failures + 1))
  fi
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
done

[ "$failures" -eq 0 ] || fail "$failures of 5 scalings put the frame wrong"
echo "PASS"
