#!/usr/bin/env bash
# Checks the manual page against the program's own --help:
#
#   manpage_test.sh CLI MANPAGE [OTHER-PAGE...]
#
# Every option that --help lists has an entry of its own under OPTIONS (its
# names at the head of the entry, short and long), every entry there is an
# option --help knows, and man renders the page without a warning. Every
# page, the other pages too, fits 80 columns as man shows it there: the
# examples, which man does not wrap, included. Exits 77 (skipped) where man
# is missing.
set -uo pipefail

cli=${1:?usage: manpage_test.sh CLI MANPAGE}
page=${2:?usage: manpage_test.sh CLI MANPAGE [OTHER-PAGE...]}
others=("${@:3}")
if ! command -v man >/dev/null; then
  echo "SKIP: needs man (package man-db)"
  exit 77
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# names: the option names at the head of each entry, one per line. An entry
# head is "  -0, --null   text", "  --color[=WHEN] ..." or "  --start X
# ..."; the indent is given.
names() {
  local indent=$1
  sed -n "s/^$indent\(-[^ =,[]*\)\(, \(--[^ =,[]*\)\)\{0,1\}.*/\1\n\3/p" | sed '/^$/d' | sort -u
}

if ! help=$("$cli" --help); then
  fail "--help failed"
fi
help_names=$(sed -n '/^Options:/,/^$/p' <<<"$help" | names '  ')
[ "$(wc -l <<<"$help_names")" -ge 20 ] || fail "too few options read from --help: $help_names"

warnings=$(MANWIDTH=200 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
[ -z "$warnings" ] || fail "man warns about $page: $warnings"
# Entry heads sit at the section's indent (seven columns); their text is
# indented further.
page_names=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^OPTIONS$/,/^[A-Z]/p' |
  names '       ')
[ -n "$page_names" ] || fail "no option entries found under OPTIONS"

while read -r name; do
  grep -qxF -- "$name" <<<"$page_names" || fail "$name is in --help but has no entry in the manual page"
done <<<"$help_names"
while read -r name; do
  grep -qxF -- "$name" <<<"$help_names" || fail "the manual page has an entry for $name, which --help does not list"
done <<<"$page_names"

for shown in "$page" "${others[@]}"; do
  widest=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$shown" 2>/dev/null | col -bx | LC_ALL=C.UTF-8 wc -L)
  [ "$widest" -le 80 ] || fail "$shown has a line of $widest columns at MANWIDTH=80: $(
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$shown" 2>/dev/null | col -bx |
      LC_ALL=C.UTF-8 awk -v w="$widest" 'length >= w')"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: $(wc -l <<<"$help_names") option names of --help, each with its entry"
