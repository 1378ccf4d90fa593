#!/usr/bin/env bash
# cleftwise-cli as a shell user calls it: names with spaces, line breaks and
# bytes that are not UTF-8, "-" as a file name after "--" (and refused
# before it), options written as --name=value, and the documented exit
# statuses.
#
#   cli_shell_test.sh CLEFTWISE-CLI
set -uo pipefail

cli=$(readlink -f "${1:?usage: cli_shell_test.sh CLEFTWISE-CLI}")
[ -x "$cli" ] || { echo "FAIL: no executable at $1"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cleftwise-cli-shell.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

nl=$'\n'
hi=$'\xe9'       # a byte that is not UTF-8 on its own
marked='a<x>b</x>c'
cleaned='a<x></x>c'

# Inputs, all written here.
printf '%s' "$marked" >-
printf '%s' "$marked" >--dash.txt
mkdir "in dir"
printf '%s' "$marked" >"in dir/sp ace.txt"
printf '%s' "$marked" >"in dir/new${nl}line.txt"
printf '%s' "$marked" >"in dir/f${hi}.txt"
printf 'no markers here' >plain.txt
printf 'q\xffA\nzz\nB\xfeq' >"bytes${hi}.bin"

failures=0
cases=0
fail() {
  echo "FAIL [$name]: $*"
  failures=$((failures + 1))
}

# run NAME STATUS OUTPUTS ARGS...
#   Runs the cli with ARGS (@OUT@ stands for a fresh results folder
#   whose name holds a space and a line break) and checks the exit status;
#   OUTPUTS lists, as made by "one", every file that the results folder must
#   hold afterwards and its bytes ("" = nothing written).
run() {
  name=$1 status=$2 outputs=$3
  shift 3
  cases=$((cases + 1))
  out="$work/results ${cases}${nl}dir"
  mkdir "$out"
  local args=() a
  for a in "$@"; do
    args+=("${a//@OUT@/$out}")
  done
  "$cli" "${args[@]}" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  [ "$got" -eq "$status" ] || fail "exit status $got, expected $status; stderr: $(cat "$work/stderr")"
  local expected_names=() line file want
  while IFS= read -r -d "$sep" line; do
    file=${line%%$'\t'*}
    want=${line#*$'\t'}
    expected_names+=("$file")
    if [ ! -f "$out/$file" ]; then
      fail "no result '$file'"
    elif [ "$(cat "$out/$file"; printf .)" != "$want." ]; then
      fail "result '$file' holds '$(cat "$out/$file")', expected '$want'"
    fi
  done <<<"$outputs"
  local held
  held=$(find "$out" -mindepth 1 -printf . | wc -c)
  [ "$held" -eq "${#expected_names[@]}" ] ||
    fail "results folder holds $held entries, expected ${#expected_names[@]}"
}

# One expected result: name, TAB, bytes, and a unit separator, so that names
# and bytes may hold line breaks.
sep=$'\x1f'
one() { printf '%s\t%s%s' "$1" "$2" "$sep"; }

S=(--start '<x>' --end '</x>')

#   name                 status outputs                                args
run dash-is-a-file       0 "$(one - "$cleaned")"                       "${S[@]}" --out @OUT@ -- -
run dash-before-dashes   2 ""                                          "${S[@]}" --out @OUT@ -
run unknown-short-option 2 ""                                          "${S[@]}" --out @OUT@ -r plain.txt
run double-dash          0 "$(one --dash.txt "$cleaned")"              "${S[@]}" --out @OUT@ -- --dash.txt
run space-in-name        0 "$(one 'sp ace.txt' "$cleaned")"            "${S[@]}" --out @OUT@ "in dir/sp ace.txt"
run non-utf8-name        0 "$(one "f${hi}.txt" "$cleaned")"            "${S[@]}" --out @OUT@ "in dir/f${hi}.txt"
run inline-values        0 "$(one - "$cleaned")"                       --start='<x>' --end='</x>' --out=@OUT@ -- -
run replace-and-markers  0 "$(one - 'a[cut]c')"                        "${S[@]}" --replace '[cut]' --remove-markers --out @OUT@ -- -
run folder-and-ext       0 "$(one 'sp ace.txt' "$cleaned"; one "f${hi}.txt" "$cleaned"; one "new${nl}line.txt" "$cleaned")" \
                                                                       "${S[@]}" --out @OUT@ --folder "in dir" --ext TXT
run some-not-found       1 "$(one - "$cleaned"; one plain.txt 'no markers here')" \
                                                                       "${S[@]}" --out @OUT@ -- - plain.txt
run unreadable-file      3 ""                                          "${S[@]}" --out @OUT@ missing.txt
run error-wins-over-1    3 "$(one plain.txt 'no markers here')"        "${S[@]}" --out @OUT@ plain.txt missing.txt
run no-files             2 ""                                          "${S[@]}" --out @OUT@
run out-missing          2 ""                                          "${S[@]}" --out "$work/nowhere" -- -
run out-is-a-file        2 ""                                          "${S[@]}" --out plain.txt -- -
run empty-start          2 ""                                          --start '' --end '</x>' --out @OUT@ -- -
run empty-end            2 ""                                          --start '<x>' --end '' --out @OUT@ -- -
run unknown-option       2 ""                                          "${S[@]}" --out @OUT@ --frobnicate -- -
run option-lacks-value   2 ""                                          "${S[@]}" --out
run folder-missing       2 ""                                          "${S[@]}" --out @OUT@ --folder "$work/nowhere"

run newline-in-name      0 "$(one "new${nl}line.txt" "$cleaned")"      "${S[@]}" --out @OUT@ "in dir/new${nl}line.txt"

# Markers with a line break and bytes that are not UTF-8, passed byte for byte.
name=binary-markers
start=$'\xffA\n' end=$'B\xfe'
out="$work/bytes out"
mkdir "$out"
"$cli" --start "$start" --end "$end" --out "$out" "bytes${hi}.bin" >/dev/null 2>&1 ||
  fail "exit status $?"
cmp -s "$out/bytes${hi}.bin" <(printf 'q\xffA\nB\xfeq') || fail "bytes changed: $(od -c "$out/bytes${hi}.bin")"

# Messages go where a script expects them.
name=streams
"$cli" "${S[@]}" --out "$work/bytes out" -- - plain.txt >"$work/stdout" 2>"$work/stderr"
[ ! -s "$work/stdout" ] || fail "a run that writes files prints on stdout: $(cat "$work/stdout")"
[ "$(cat "$work/stderr")" = "cleftwise-cli: markers not found in 'plain.txt'
cleftwise-cli: 2 files written, 1 replacement, 1 file without the markers, 0 errors" ] ||
  fail "stderr: $(cat "$work/stderr")"
"$cli" "${S[@]}" --quiet --out "$work/bytes out" -- - plain.txt >"$work/stdout" 2>"$work/stderr"
[ "$?" -eq 1 ] || fail "--quiet exit status, expected 1"
[ ! -s "$work/stdout" ] || fail "--quiet stdout: $(cat "$work/stdout")"
[ ! -s "$work/stderr" ] || fail "--quiet stderr: $(cat "$work/stderr")"
"$cli" --help >"$work/stdout" 2>"$work/stderr" || fail "--help exit status $?"
grep -q '^Usage: cleftwise-cli ' "$work/stdout" || fail "--help prints no usage on stdout"
[ ! -s "$work/stderr" ] || fail "--help writes to stderr"
"$cli" --version | grep -qx 'cleftwise-cli [0-9][0-9.]*' || fail "--version"
"$cli" --frobnicate >"$work/stdout" 2>"$work/stderr"
[ "$(cat "$work/stderr")" = "cleftwise-cli: unknown option --frobnicate
Try 'cleftwise-cli --help' for more information." ] || fail "a usage error: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "a usage error writes to stdout"

# Output that cannot be written is an error, not a success; a run that
# writes files prints nothing there, so a full device fails nothing.
if [ -w /dev/full ]; then
  name=stdout-full
  "$cli" --help >/dev/full 2>/dev/null
  status=$?
  [ "$status" -eq 3 ] || fail "--help into a full device exits $status, expected 3"
  "$cli" "${S[@]}" --out "$work/bytes out" --dry-run -- - >/dev/full 2>"$work/stderr"
  status=$?
  [ "$status" -eq 3 ] || fail "a dry run into a full device exits $status, expected 3"
  grep -qx 'cleftwise-cli: cannot write to standard output: No space left on device' "$work/stderr" ||
    fail "a full device is not named: $(cat "$work/stderr")"
  "$cli" "${S[@]}" --out "$work/bytes out" -- - >/dev/full 2>"$work/stderr"
  status=$?
  [ "$status" -eq 0 ] || fail "a run that writes files, with a full stdout, exits $status, expected 0"
fi

# A pipe whose reader has gone: the fifo is held open for reading only long
# enough to open its write end, so the first write meets no reader, as after
# "| head -0", without depending on who is faster. The program ends
# silently as SIGPIPE ends a writer: status 141.
name=closed-pipe
mkfifo "$work/pipe"
exec 5<>"$work/pipe" 6>"$work/pipe"
exec 5<&-
"$cli" --help >&6 2>"$work/stderr"
status=$?
[ "$status" -eq 141 ] || fail "--help into a closed pipe exits $status, expected 141"
[ ! -s "$work/stderr" ] || fail "--help into a closed pipe: $(cat "$work/stderr")"
"$cli" "${S[@]}" --out "$work/bytes out" --dry-run -- - >&6 2>"$work/stderr"
status=$?
[ "$status" -eq 141 ] || fail "a dry run into a closed pipe exits $status, expected 141"
[ ! -s "$work/stderr" ] || fail "a closed pipe is told: $(cat "$work/stderr")"
exec 6>&-

# Standard input that fails is an error, never an end: filter mode writes
# nothing as if complete, and a --files-from list read in part edits no file.
# reset_stdin DATA CMD...: CMD reads a socket that holds DATA and was then
# reset (its peer closed with bytes left unread), so after DATA a read fails.
reset_stdin() {
  perl -MSocket -e '
    my $data = shift;
    socketpair(my $me, my $peer, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
    syswrite($me, "left unread") or die "write: $!";
    syswrite($peer, $data) == length($data) or die "write: $!";
    close($peer);
    open(STDIN, "<&", $me) or die "dup: $!";
    close($me);
    exec(@ARGV) or die "exec: $!";' "$@"
}
# stdin_fails NAME HOW DATA MESSAGE ARGS...: standard input is a socket reset
# after DATA, a folder, or closed (HOW: reset, folder, closed); the run
# exits 3 with MESSAGE on stderr, writes nothing to stdout and leaves
# victim.txt as it was.
stdin_fails() {
  name=$1
  local how=$2 data=$3 message=$4 status
  shift 4
  printf '%s' "$marked" >victim.txt
  case $how in
    reset) reset_stdin "$data" "$cli" "$@" >"$work/stdout" 2>"$work/stderr" ;;
    folder) "$cli" "$@" <"$work/in dir" >"$work/stdout" 2>"$work/stderr" ;;
    closed) "$cli" "$@" <&- >"$work/stdout" 2>"$work/stderr" ;;
  esac
  status=$?
  [ "$status" -eq 3 ] || fail "exit status $status, expected 3; stderr: $(cat "$work/stderr")"
  grep -qxF "cleftwise-cli: $message" "$work/stderr" || fail "stderr: $(cat "$work/stderr")"
  [ ! -s "$work/stdout" ] || fail "stdout: $(cat "$work/stdout")"
  [ "$(cat victim.txt)" = "$marked" ] || fail "victim.txt now holds $(cat victim.txt)"
}
reset='cannot read standard input: Connection reset by peer'
#           name          how    data                     message                                   args
stdin_fails filter-reset  reset  "$marked"                "$reset"                                  "${S[@]}"
stdin_fails filter-diff   reset  "$marked$nl"             "$reset"                                  "${S[@]}" --diff
stdin_fails filter-folder folder ""                       'cannot read standard input: Is a directory' "${S[@]}"
stdin_fails filter-closed closed ""                       'cannot read standard input: it is closed' "${S[@]}" --quiet
stdin_fails list-reset    reset  "victim.txt${nl}vic"     "$reset"                                  "${S[@]}" --in-place --files-from -
stdin_fails list-nul      reset  "victim.txt"             "$reset"                                  "${S[@]}" --in-place -0 --files-from -
stdin_fails list-closed   closed ""                       'cannot read standard input: it is closed' "${S[@]}" --in-place --files-from -
stdin_fails list-folder   folder ""                       "cannot read the --files-from list in dir: Is a directory" \
                                                                                                    "${S[@]}" --in-place victim.txt --files-from 'in dir'

# No arguments at all: the usage line, exit 2; -h is --help.
name=no-arguments
"$cli" >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" -eq 2 ] || fail "no arguments exits $status, expected 2"
grep -q '^Usage: cleftwise-cli ' "$work/stderr" || fail "no arguments shows no usage line: $(cat "$work/stderr")"
name=short-help
"$cli" -h >"$work/stdout" 2>"$work/stderr" || fail "-h exit status $?"
cmp -s "$work/stdout" <("$cli" --help) || fail "-h prints other than --help: $(cat "$work/stdout")"

echo "$cases table cases and the stream checks run; $failures failure(s)"
[ "$failures" -eq 0 ]
