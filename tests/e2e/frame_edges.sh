# Sourced by the window's end-to-end scripts that run a window manager.
# The edges of window $1's frame on the screen: left top right bottom (right
# and bottom one past the last pixel), from the window's own area and the
# frame extents the window manager set on it. Fails while it has no frame.
frame_edges() {
  local info x y w h extents el er et eb
  info=$(xwininfo -id "$1") || return 1
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r el er et eb <<<"$extents"
  echo "$((x - el)) $((y - et)) $((x + w + er)) $((y + h + eb))"
}
