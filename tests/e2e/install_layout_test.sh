#!/usr/bin/env bash
# Checks a staged install of Cleftwise (cmake --install --prefix STAGE):
#
#   install_layout_test.sh STAGE BINDIR APPDIR DATADIR MANDIR
#
# - bin/cleftwise is a relative link that still resolves after the whole
#   tree is moved, to an executable whose folder holds Samples/ with every
#   sample of the source tree;
# - bin/cleftwise-cli runs from there;
# - the desktop entry validates and names an installed command and icon;
# - the manual pages are compressed and render without warnings, and the
#   window's names the samples' folder.
set -euo pipefail

stage=${1:?usage: install_layout_test.sh STAGE BINDIR APPDIR DATADIR MANDIR}
bindir=$2 appdir=$3 datadir=$4 mandir=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- the window's link and its application folder ---------------------------
link="$stage/$bindir/cleftwise"
if [ ! -L "$link" ]; then
  fail "$bindir/cleftwise is not a symbolic link"
else
  target=$(readlink "$link")
  case "$target" in
    /*) fail "$bindir/cleftwise links to an absolute path: $target" ;;
  esac
  # Move the tree: a relative link keeps working, an absolute one does not.
  moved=$(mktemp -d)
  trap 'rm -rf "$moved"' EXIT
  cp -a "$stage/." "$moved/"
  real=$(readlink -f "$moved/$bindir/cleftwise")
  [ "$real" = "$moved/$appdir/cleftwise" ] || fail "the moved link resolves to $real"
  [ -x "$real" ] || fail "$appdir/cleftwise is not executable"
  for sample in "$source_dir"/Samples/*; do
    name=$(basename "$sample")
    cmp -s "$sample" "$moved/$datadir/cleftwise/Samples/$name" ||
      fail "$datadir/cleftwise/Samples/$name is missing or differs"
  done
  [ ! -e "$stage/$bindir/Samples" ] || fail "a Samples folder in $bindir"
  [ ! -e "$stage/$appdir/Samples" ] || fail "a Samples folder in $appdir: samples are data"
fi

# --- licence and changelog ------------------------------------------------------
doc="$stage/$datadir/doc/cleftwise"
cmp -s "$source_dir/packaging/copyright" "$doc/copyright" || fail "no copyright file in $doc"
if ! gzip -dc "$doc/changelog.gz" 2>/dev/null | cmp -s - "$source_dir/packaging/changelog"; then
  fail "no compressed changelog in $doc"
fi

# --- the command line ----------------------------------------------------------
cli="$stage/$bindir/cleftwise-cli"
if ! help=$("$cli" --help); then
  fail "cleftwise-cli --help failed"
fi
grep -q -- '--start X --end Y --out DIR' <<<"$help" || fail "--help shows no usage line"

# --- shell completions and the AppStream metainfo -------------------------------
for file in bash-completion/completions/cleftwise-cli zsh/vendor-completions/_cleftwise-cli \
  fish/vendor_completions.d/cleftwise-cli.fish metainfo/com.example.cleftwise.metainfo.xml; do
  [ -s "$stage/$datadir/$file" ] || fail "no $datadir/$file"
done

# --- desktop entry and icon ----------------------------------------------------
entry="$stage/$datadir/applications/cleftwise.desktop"
if [ ! -f "$entry" ]; then
  fail "no desktop entry"
else
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
  else
    echo "note: desktop-file-validate is not installed; entry not validated"
  fi
  # It takes files, and names no type: it must never become a file's opener
  # (desktop_entry_test.sh shows why).
  grep -q '^Exec=[^ ]* %F$' "$entry" || fail "the desktop entry takes no files"
  ! grep -q '^MimeType=' "$entry" || fail "the desktop entry names file types"
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -e "$stage/$bindir/$exec_cmd" ] || fail "Exec=$exec_cmd is not in $bindir"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$stage/$datadir/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg"
fi

# --- manual pages ----------------------------------------------------------------
for page in cleftwise-cli cleftwise; do
  file="$stage/$mandir/man1/$page.1.gz"
  if [ ! -f "$file" ]; then
    fail "no manual page $page.1.gz"
    continue
  fi
  gzip -t "$file" || fail "$page.1.gz is not a gzip file"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man cannot render $page"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q '^NAME' || fail "$page renders without NAME"
  fi
done
# The window's page names the folder the samples are installed in (the
# package's prefix is /usr).
gzip -dc "$stage/$mandir/man1/cleftwise.1.gz" | grep -qF "/usr/$datadir/cleftwise/Samples/" ||
  fail "cleftwise(1) does not name /usr/$datadir/cleftwise/Samples/"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
