#!/usr/bin/env bash
# cleftwise-cli when writing goes wrong: a full disk, a run killed mid-file,
# --in-place with --backup on a tree with links and a FIFO, names of 255
# bytes. Every result name must hold its complete old or complete new
# content, and nothing but recognisable temporary files may be left.
#
#   cli_safety_test.sh CLEFTWISE-CLI
set -uo pipefail

cli=$(readlink -f "${1:?usage: cli_safety_test.sh CLEFTWISE-CLI}")
[ -x "$cli" ] || { echo "FAIL: no executable at $1"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-cli-safety.XXXXXX")
mounted=
cleanup() {
  [ -n "$mounted" ] && umount -l "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL [$name]: $*"
  failures=$((failures + 1))
}
S=(--start '<' --end '>')

# holds FILE BYTES: the file holds exactly these bytes.
holds() {
  [ -f "$1" ] && [ "$(cat "$1"; printf .)" = "$2." ] || fail "$1 holds '$(cat "$1" 2>&1)', expected '$2'"
}
# only_in DIR NAME...: DIR holds these names and nothing else.
only_in() {
  local dir=$1 want got
  shift
  want=$(printf '%s\n' "$@" | sort)
  got=$(ls -A "$dir" | sort)
  [ "$got" = "$want" ] || fail "$dir holds: $(echo $got), expected: $(echo $want)"
}

big=$work/big.txt
for i in $(seq 1 30000); do printf 'line %d <cut this> keep\n' "$i"; done >"$big"

# A full disk: the old result stays, one report at the write step, exit 3.
# full_disk HOW: HOW is "tmpfs" (a 256 KiB file system) or "limit" (a file
# size limit, which binds root too).
full_disk() {
  name="full disk, $1"
  local out=$work/full-$1
  mkdir "$out"
  if [ "$1" = tmpfs ]; then
    if ! mount -t tmpfs -o size=256k tmpfs "$out" 2>/dev/null; then
      echo "SKIP [$name]: cannot mount a tmpfs here"
      return
    fi
    mounted=$out
  fi
  cp "$big" "$work/in-$1.txt"
  printf 'old result' >"$out/in-$1.txt"
  if [ "$1" = limit ]; then
    (ulimit -f 256; trap '' XFSZ; exec "$cli" "${S[@]}" --verbose --out "$out" "$work/in-$1.txt") >/dev/null 2>"$work/stderr"
  else
    "$cli" "${S[@]}" --verbose --out "$out" "$work/in-$1.txt" >/dev/null 2>"$work/stderr"
  fi
  local status=$?
  [ "$status" -eq 3 ] || fail "exit status $status, expected 3"
  [ "$(grep -c 'at line 158' "$work/stderr")" -eq 1 ] || fail "not one report at step 158: $(cat "$work/stderr")"
  holds "$out/in-$1.txt" 'old result'
  only_in "$out" "in-$1.txt"
  if [ -n "$mounted" ]; then
    umount "$mounted" && mounted=
  fi
}
full_disk limit
full_disk tmpfs

# Killed with SIGKILL mid-file: a FIFO input holds the run while the first
# file is done and the second half written. One file at a time, so that the
# third file is known not to have begun (with more jobs it may be done).
name="killed mid-run"
mkdir killed killed-out
printf 'a<1>' >killed/a.txt
printf 'c<3>' >killed/c.txt
mkfifo killed/fifo.txt
for f in a.txt fifo.txt c.txt; do printf 'old %s' "$f" >"killed-out/$f"; done
"$cli" "${S[@]}" --jobs 1 --out killed-out killed/a.txt killed/fifo.txt killed/c.txt >/dev/null 2>&1 &
pid=$!
exec 3>killed/fifo.txt # returns once the run opens the FIFO, after a.txt
head -c 100000 "$big" >&3
kill -KILL "$pid"
{ wait "$pid"; } 2>/dev/null
exec 3>&-
holds killed-out/a.txt 'a<>'
holds killed-out/fifo.txt 'old fifo.txt'
holds killed-out/c.txt 'old c.txt'
shopt -s nullglob dotglob
for f in killed-out/*; do
  case ${f##*/} in
    a.txt | fifo.txt | c.txt) ;;
    .cleftwise-????????????????.tmp) echo "note [$name]: left ${f##*/}, for the next run to remove" ;;
    *) fail "unrecognisable leftover ${f##*/}" ;;
  esac
done
shopt -u nullglob dotglob
"$cli" "${S[@]}" --out killed-out killed/c.txt >/dev/null 2>&1 || fail "the next run exits $?"
only_in killed-out a.txt fifo.txt c.txt
holds killed-out/c.txt 'c<>'

# --in-place --backup on a tree: a link to a file is written through (the
# file once, the link kept), a link to a folder is not entered, a FIFO is
# never opened (the run would hang on it).
name="in place on a tree"
mkdir -p tree/sub
printf 'x<1>' >tree/x.txt
printf 'y<2>' >tree/sub/y.txt
ln -s x.txt tree/link.txt
ln -s sub tree/dirlink
mkfifo tree/fifo
timeout 60 "$cli" "${S[@]}" --in-place --backup .bak --folder tree >/dev/null 2>"$work/stderr"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, expected 0; stderr: $(cat "$work/stderr")"
holds tree/x.txt 'x<>'
holds tree/x.txt.bak 'x<1>'
holds tree/sub/y.txt 'y<>'
holds tree/sub/y.txt.bak 'y<2>'
[ "$(readlink tree/link.txt)" = x.txt ] || fail "the link to x.txt is gone"
[ -p tree/fifo ] || fail "the FIFO was replaced"
only_in tree dirlink fifo link.txt sub x.txt x.txt.bak
only_in tree/sub y.txt y.txt.bak

# Names of 255 bytes: written into a results folder and in place; a backup
# name that would pass the limit is refused and the file left as it was.
name="names of 255 bytes"
long=$(printf 'n%.0s' $(seq 1 251)).txt
mkdir long long-out
printf 'l<1>' >"long/$long"
"$cli" "${S[@]}" --out long-out "long/$long" >/dev/null 2>"$work/stderr" || fail "into a folder: exit $?: $(cat "$work/stderr")"
holds "long-out/$long" 'l<>'
"$cli" "${S[@]}" --verbose --in-place --backup .bak "long/$long" >/dev/null 2>"$work/stderr"
status=$?
[ "$status" -eq 3 ] || fail "a backup name past the limit: exit $status, expected 3"
grep -q 'at line 164' "$work/stderr" || fail "no report at step 164: $(cat "$work/stderr")"
holds "long/$long" 'l<1>'
only_in long "$long"
"$cli" "${S[@]}" --in-place "long/$long" >/dev/null 2>&1 || fail "in place: exit $?"
holds "long/$long" 'l<>'

# A dry run knows a FIFO from its type and never opens it: a writer waiting
# on it stays waiting, and its bytes reach the reader that comes later.
name="dry run of a FIFO"
mkdir dry dry-out
mkfifo dry/fifo
(printf 'f<1>' >dry/fifo) &
writer=$!
"$cli" "${S[@]}" --dry-run --out dry-out dry/fifo >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" -eq 3 ] || fail "exit status $status, expected 3; stderr: $(cat "$work/stderr")"
grep -qF 'dry/fifo: error: Cannot read dry/fifo: it is not a regular file' "$work/stdout" ||
  fail "stdout: $(cat "$work/stdout")"
# Had the writer been let go, its bytes are gone and this waits in vain.
got=$(timeout 20 cat dry/fifo)
[ "$got" = 'f<1>' ] || fail "the writer's bytes are lost: '$got'"
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
only_in dry-out

# --skip-binary tells a binary file from the bytes that the run transforms:
# a pipe or a FIFO is read once by a run, and not at all by a dry run.
# skip_binary NAME STATUS RESULT ARGS...: the run exits STATUS and its
# results folder holds one file of RESULT bytes, or nothing for "".
skip_binary() {
  name=$1
  local want=$2 result=$3 status
  shift 3
  rm -rf skip-out && mkdir skip-out
  timeout 20 "$cli" "${S[@]}" --skip-binary --out skip-out "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  [ "$status" -eq "$want" ] || fail "exit status $status, expected $want; stderr: $(cat "$work/stderr")"
  if [ -z "$result" ]; then
    only_in skip-out
  else
    set -- skip-out/*
    [ "$#" -eq 1 ] && holds "$1" "$result" || fail "results: $*"
  fi
}
mkdir skip
mkfifo skip/fifo
skip_binary "--skip-binary, a pipe" 0 'p<>q' <(printf 'p<1>q')
skip_binary "--skip-binary, a binary pipe" 0 "" --verbose <(printf 'b\0<1>')
grep -q '(binary: it holds a NUL byte)' "$work/stderr" || fail "stderr: $(cat "$work/stderr")"
# A NUL after the first 64 KiB part, which held markers: nothing is written.
skip_binary "--skip-binary, a pipe with a late NUL" 0 "" \
  <(printf 'p<1>q'; head -c 70000 /dev/zero | tr '\0' x; printf '\0')
(printf 'f<1>' >skip/fifo) &
skip_binary "--skip-binary, a FIFO" 0 'f<>' skip/fifo
wait
skip_binary "--skip-binary, a dry run of a FIFO without a writer" 3 "" --dry-run skip/fifo

# Files of the kernel's own file systems are refused unread, by a run and a
# dry run alike: /proc/kmsg, a regular file, waits for ever for data.
sysfile=
for f in /sys/devices/system/cpu/online /sys/kernel/mm/transparent_hugepage/enabled; do
  [ -r "$f" ] && { sysfile=$f; break; }
done
for input in /proc/self/status /proc/version $sysfile; do
  for mode in "" --dry-run; do
    name="kernel file $input ${mode:-run}"
    rm -rf kernel-out && mkdir kernel-out
    timeout 60 "$cli" --start N --end : --out kernel-out $mode "$input" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 3 ] || fail "exit status $status, expected 3; stderr: $(cat "$work/stderr")"
    grep -qiF "cannot read $input: it is a file of the kernel (/proc, /sys)" "$work/stdout" "$work/stderr" ||
      fail "no word of the refusal: $(cat "$work/stdout" "$work/stderr")"
    only_in kernel-out
  done
done

[ "$failures" -eq 0 ] && echo "all cases passed" || echo "$failures failure(s)"
[ "$failures" -eq 0 ]
