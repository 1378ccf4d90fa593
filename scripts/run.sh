#!/usr/bin/env bash
# Installs what is missing, builds (a first build takes a minute or more; its
# progress shows), and starts the Cleftwise window. Without a display (or
# with --cli) it runs the command line on the example instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ "${1:-}" != "--cli" ] && [ -x build/bin/cleftwise ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/bin/cleftwise
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo
echo "--- example/notes.txt:"
cat example/notes.txt
build/bin/cleftwise-cli --start '<removeme>' --end '</removeme>' --remove-markers \
  --quiet --out "$out" example/notes.txt >/dev/null
echo "--- example/notes.txt, cleaned (markers and what stood between them removed):"
cat "$out/notes.txt"
