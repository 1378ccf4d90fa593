#!/usr/bin/env bash
# Runs every recipe of the README's "Pipelines" section on a small tree of
# HTML files (names with spaces, a line feed, a leading dash, invalid UTF-8;
# a .git folder, a build folder and a vendor folder, each holding a file of
# its own) and checks what each one changed:
#
#   pipelines_test.sh CLI README
set -uo pipefail

cli=${1:?usage: pipelines_test.sh CLI README}
readme=${2:?usage: pipelines_test.sh CLI README}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")" "$work/bin/cleftwise-cli"
export PATH="$work/bin:$PATH"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The recipes: the command lines of the section's sh block.
mapfile -t recipes < <(awk '/^## Pipelines/ {s = 1; next} /^## / {s = 0}
  s && /^```sh/ {b = 1; next} s && /^```/ {b = 0} s && b && !/^#/ && NF' "$readme")
[ "${#recipes[@]}" -ge 6 ] || fail "only ${#recipes[@]} recipes found in $readme"

names=("page.html" "with space.html" $'line\nfeed.html' "-dash.html" $'caf\xe9.html'
  "sub/deep/inner.html" "build/gen.html" "vendor/top.html" "vendor/lib/v.html")
fixture() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  for name in "${names[@]}"; do
    mkdir -p "$work/tree/$(dirname -- "$name")"
    printf 'a<!-- one -->b\n<!--two-->c\n' >"$work/tree/$name"
  done
  printf 'x<!-- y -->z\n' >"$work/tree/notes.txt"
  (cd "$work/tree" && git init -q && git add -A && git -c user.email=t@e -c user.name=t \
    commit -qm fixture && printf '<!-- kept -->' >.git/info/marked.html)
}
changed() { [ "$(cat "$work/tree/$1")" = $'ab\nc' ]; }
unchanged() { [ "$(cat "$work/tree/$1")" = $'a<!-- one -->b\n<!--two-->c' ]; }

for recipe in "${recipes[@]}"; do
  fixture
  if [[ $recipe == *parallel* ]] && ! command -v parallel >/dev/null; then
    echo "note: GNU parallel is not installed; skipped: $recipe"
    continue
  fi
  (cd "$work/tree" && bash -c "$recipe") >"$work/out" 2>"$work/err" ||
    fail "exit status $? of: $recipe ($(head -c 300 "$work/err"))"
  [ "$(cat "$work/tree/.git/info/marked.html")" = '<!-- kept -->' ] ||
    fail "a file inside .git was changed by: $recipe"
  [ "$(cat "$work/tree/notes.txt")" = 'x<!-- y -->z' ] || fail "notes.txt was changed by: $recipe"
  case $recipe in
    cat*)
      [ "$(cat "$work/tree/clean.html")" = $'ab\nc' ] || fail "wrong clean.html: $recipe"
      unchanged page.html || fail "page.html was changed by: $recipe" ;;
    *--folder*)
      for name in "${names[@]}"; do
        case $name in
          build/* | vendor/*) unchanged "$name" || fail "$name was changed by: $recipe" ;;
          *) changed "$name" || fail "$name was not changed by: $recipe" ;;
        esac
      done
      grep -q 'left out: .*build/ (folder not entered' "$work/err" ||
        fail "--verbose did not name build/: $recipe"
      grep -q 'left out: .*vendor/ (folder not entered' "$work/err" ||
        fail "--verbose did not name vendor/: $recipe" ;;
    *)
      for name in "${names[@]}"; do
        changed "$name" || fail "$(printf %q "$name") was not changed by: $recipe"
      done ;;
  esac
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: ${#recipes[@]} recipes"
