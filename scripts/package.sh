#!/usr/bin/env bash
# Builds the Debian package into build-deb/ with Debian's hardening flags
# (dpkg-buildflags, hardening=+all: fortify, stack protector, relro, bindnow)
# and checks it with lintian, which must report no error.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads CXXFLAGS and LDFLAGS when it first configures a build folder;
# it has no CPPFLAGS, so the preprocessor flags go with the compiler's.
export CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
rm -rf build-deb
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCLEFTWISE_BUILD_TESTS=OFF \
  -DCLEFTWISE_BUILD_BENCH=OFF
cmake --build build-deb -j"$(nproc)"
(cd build-deb && cpack -G DEB)
deb=$(ls build-deb/cleftwise_*.deb)
lintian --fail-on error "$deb"
echo "Package: $deb (lintian: no error)"
