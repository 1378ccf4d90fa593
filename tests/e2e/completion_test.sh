#!/usr/bin/env bash
# Runs bash's completion of cleftwise-cli on partial command lines:
#
#   completion_test.sh CLI
#
# The script comes from "CLI --completion bash", as the package installs it;
# COMP_WORDS/COMP_CWORD are set as bash sets them for the cursor at the end.
set -uo pipefail

cli=${1:?usage: completion_test.sh CLI}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$cli" --completion bash >"$work/cleftwise-cli.bash" || fail "--completion bash failed"
bash -n "$work/cleftwise-cli.bash" || fail "the bash script does not parse"
for shell in zsh fish; do
  "$cli" --completion "$shell" >"$work/script.$shell" || fail "--completion $shell failed"
  [ -s "$work/script.$shell" ] || fail "--completion $shell printed nothing"
  if command -v "$shell" >/dev/null; then
    "$shell" -n "$work/script.$shell" || fail "the $shell script does not parse"
  fi
done
if "$cli" --completion tcsh >/dev/null 2>&1; then fail "--completion tcsh was taken"; fi

mkdir -p "$work/tree/sub dir" "$work/tree/src"
: >"$work/tree/notes.txt"

# complete WORDS...: the completions for the last word, one per line, sorted.
complete_line() {
  (
    cd "$work/tree" || exit 1
    # shellcheck disable=SC1091
    source "$work/cleftwise-cli.bash"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _cleftwise_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}

check() {
  local expected=$1
  shift
  local got
  got=$(complete_line "$@")
  [ "$got" = "$expected" ] || fail "completing '$*': expected [$expected], got [$got]"
}

# Each case: what bash should offer, then the words (the last one partial).
check $'--recent\n--remove-markers\n--replace' cleftwise-cli --re
check $'--exclude\n--exclude-dir' cleftwise-cli --start X --exc
check '--files-from' cleftwise-cli --files
check $'--keep-times\n--keep-tree' cleftwise-cli --keep
# --color takes its value after "=" only: the next word is a FILE. bash
# splits "--color=a" at "=" unless COMP_WORDBREAKS lacks it.
check 'notes.txt' cleftwise-cli --color n
check $'always\nauto' cleftwise-cli --color = a
check $'always\nauto\nnever' cleftwise-cli --color =
check $'--color=always\n--color=auto' cleftwise-cli --color=a
check $'src\nsub dir' cleftwise-cli --out = s
check $'--out=src\n--out=sub dir' cleftwise-cli --out=s
check 'notes.txt' cleftwise-cli --files-from = n
check $'bash' cleftwise-cli --completion b
check $'src\nsub dir' cleftwise-cli --out s
check 'notes.txt' cleftwise-cli --files-from n
check '' cleftwise-cli --start n
check 'notes.txt' cleftwise-cli --start X n
check '--out' cleftwise-cli --start X --end Y --ou
check '' cleftwise-cli -- --ou

# Descriptions are whole: the last words of --folder's help are in both.
for shell in zsh fish; do
  grep -q -- 'links to folders are not followed' "$work/script.$shell" ||
    fail "the $shell description of --folder is cut"
done
# fish puts "--out=" back itself: the folder completion is given the token
# without it.
grep -q -- "-l out .*string replace -r -- '^--\[^=\]\*=' ''" "$work/script.fish" ||
  fail "fish completes --out=<TAB> with the option still in the token"

# Every option of --help is offered, under its short name too.
short=0
for option in $("$cli" --help | sed -n 's/^  \(-[a-z0-9]\), \(--[-a-z]*\).*/\1\n\2/p; s/^  \(-[-a-z0-9]*\).*/\1/p'); do
  [ "$option" = "--" ] && continue
  [[ $option == -[!-] ]] && short=$((short + 1))
  got=$(complete_line cleftwise-cli "$option")
  grep -qx -- "$option" <<<"$got" || fail "$option from --help is not offered"
done
[ "$short" -ge 2 ] || fail "--help named $short short names, expected -0 and -h at least"

# zsh lists each option with its --help text, ":" and all.
# zsh_list WORDS: what zsh lists on Tab after WORDS, in a terminal of its own.
zsh_list() {
  local fn="$work/zsh-functions"
  mkdir -p "$fn" && cp "$work/script.zsh" "$fn/_cleftwise-cli"
  # shellcheck disable=SC2016
  timeout 30 zsh -f -c '
    zmodload zsh/zpty || exit 1
    zpty z env TERM=dumb COLUMNS=250 zsh -f -i
    zpty -w z "PS1=; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D;"\
" zstyle \":completion:*\" list-separator --; LISTMAX=0; setopt nobeep; print SET\$((1+1))UP"
    zpty -r z out "*SET2UP*"
    sleep 0.5
    zpty -n -w z "$2"$'"'"'\t'"'"'
    sleep 1
    zpty -n -w z $'"'"'\t'"'"'
    sleep 1
    zpty -n -w z $'"'"'\C-u'"'"'
    zpty -w z "print END\$((1+1))MARK"
    zpty -r z out "*END2MARK*"
    print -r -- "$out"
    zpty -d z' zsh-list "$fn" "$*" | tr -d '\r'
}
if command -v zsh >/dev/null; then
  # Descriptions are an option's whole help text, its lines joined (zsh cuts
  # them at the terminal's width): look for them in --help with its lines
  # joined too.
  help=$("$cli" --help | tr '\n' ' ' | tr -s ' ')
  described=0 colons=0
  while IFS= read -r line; do
    description=${line#* -- }
    described=$((described + 1))
    [[ $description == *:* ]] && colons=$((colons + 1))
    grep -qF -- "$description" <<<"$help" || fail "zsh shows [$line], not the text of --help"
  done < <(zsh_list cleftwise-cli -- | grep -a -- '^-.* -- ' | sed 's/ *$//')
  [ "$described" -ge 20 ] || fail "zsh listed $described options with their descriptions"
  [ "$colons" -ge 2 ] || fail "zsh listed $colons descriptions holding a colon"
  got=$(zsh_list cleftwise-cli --color= | grep -a -o 'always  *auto  *never')
  [ -n "$got" ] || fail "zsh does not offer the values of --color"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
