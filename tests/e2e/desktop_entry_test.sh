#!/usr/bin/env bash
# Checks how the desktop entry meets GIO's choice of applications:
#
#   desktop_entry_test.sh DESKTOP-ENTRY
#
# In a data folder of its own (nothing of the machine's is read or changed)
# the entry sits beside a text editor's. The window must never be chosen to
# open a text file: GIO takes the first application that names a type (or,
# failing that, a type it derives from), so an entry that names text types
# wins wherever its name sorts first or no other application names the type.
# It is still an application that takes the files it is given, as "Open
# With" and a drop on the launcher give them. Exits 77 (skipped) without gio
# and update-desktop-database.
set -uo pipefail

entry=$(readlink -f "${1:?usage: desktop_entry_test.sh DESKTOP-ENTRY}")
for tool in gio update-desktop-database; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: needs $tool (packages libglib2.0-bin, desktop-file-utils)"
    exit 77
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-desktop.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p "$work/data/applications" "$work/bin" "$work/home" "$work/config"
cp "$entry" "$work/data/applications/cleftwise.desktop"
# An editor whose name sorts before the window's, and one after it: neither
# may lose a type to the window.
for editor in aardvark-edit zebra-edit; do
  cat >"$work/data/applications/$editor.desktop" <<END
[Desktop Entry]
Type=Application
Name=$editor
Exec=$editor %F
MimeType=text/plain;
END
  printf '#!/bin/sh\n' >"$work/bin/$editor"
done
# The window's program: it writes down the files it was given.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/given"\n' "$work" >"$work/bin/cleftwise"
chmod +x "$work/bin/"*
update-desktop-database "$work/data/applications" || fail "update-desktop-database failed"

in_sandbox() {
  env PATH="$work/bin:$PATH" XDG_DATA_DIRS="$work/data" XDG_DATA_HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" "$@"
}

for type in text/plain text/markdown text/x-csrc text/html application/json text/x-log; do
  default=$(in_sandbox gio mime "$type" | head -n 1)
  case $default in
    *cleftwise*) fail "the window opens $type by default: $default" ;;
  esac
done
# Even where no other application takes text files, the window is not chosen.
rm "$work/data/applications/aardvark-edit.desktop" "$work/data/applications/zebra-edit.desktop"
update-desktop-database "$work/data/applications"
default=$(in_sandbox gio mime text/plain | head -n 1)
[ "$default" = "No default applications for “text/plain”" ] ||
  fail "with no editor installed: $default"

# The files given to the entry reach the program, names with spaces whole.
printf 'x' >"$work/one file.txt"
printf 'y' >"$work/two.txt"
in_sandbox gio launch "$work/data/applications/cleftwise.desktop" "$work/one file.txt" \
  "$work/two.txt" || fail "gio launch failed"
for _ in $(seq 50); do
  [ -s "$work/given" ] && break
  sleep 0.1
done
[ "$(cat "$work/given" 2>/dev/null)" = "$work/one file.txt
$work/two.txt" ] || fail "the program was given: $(cat "$work/given" 2>/dev/null)"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
