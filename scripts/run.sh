#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Cleftwise window.
# Without a display (or with --cli) it runs the command line on the example instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
if [ "${1:-}" != "--cli" ] && [ -x build/bin/cleftwise ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/bin/cleftwise
fi
out=$(mktemp -d)
build/bin/cleftwise-cli --start '<removeme>' --end '</removeme>' --out "$out" example/notes.txt
echo "--- example/notes.txt, cleaned (written to $out/notes.txt):"
cat "$out/notes.txt"
