#!/usr/bin/env bash
# Installs the Debian packages Cleftwise needs to build, test and benchmark.
# Packages already present are skipped, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils xauth
  # a real window manager for the window tests: the frame it adds must stay
  # on the screen
  openbox
  # e2e tests: xclip reads the window's fields back, desktop-file-validate
  # checks the desktop entry, python3 computes the expected results;
  # hyperfine times bench/startup_bench.sh
  xclip desktop-file-utils python3 hyperfine
  # the metainfo test validates the AppStream file with appstreamcli; the
  # README's pipeline recipes run under GNU parallel
  appstream parallel
  # bench/compare.sh reads peak memory and CPU time with /usr/bin/time
  time
  # scripts/package.sh: Debian's build flags, and the package's check
  dpkg-dev lintian
  # the write path keeps the POSIX ACL of a file it replaces (libacl);
  # acl gives getfacl and setfacl to look at them by hand
  libacl1-dev acl
  # the engine tests apply the written diffs with GNU patch and git apply
  patch git
  # the desktop entry test asks GIO (gio mime, gio launch) which application
  # opens a file, in a data folder of its own
  libglib2.0-bin
  # the completion test loads the zsh script into a real zsh
  zsh
  # .ci/run checks the formatting of every C++ file
  clang-format
  fonts-liberation
  # the Windows build of the command line and its tests (scripts/test.sh):
  # MinGW-w64 with POSIX threads, GoogleTest's sources to build for Windows,
  # and Wine to run the Windows test programs
  g++-mingw-w64-x86-64-posix googletest wine64 wine
  # scripts/test-sanitizers.sh and scripts/fuzz.sh: clang, with the runtimes
  # of AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq || true
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
