#!/usr/bin/env bash
# Checks the AppStream metainfo of the window:
#
#   metainfo_test.sh METAINFO CHANGELOG
#
# appstreamcli validates it (without the network: the screenshot's address
# is not fetched), and every release of the Debian changelog is listed with
# its version and date. Exits 77 (skipped) where appstreamcli is missing.
set -uo pipefail

metainfo=${1:?usage: metainfo_test.sh METAINFO CHANGELOG}
changelog=${2:?usage: metainfo_test.sh METAINFO CHANGELOG}
if ! command -v appstreamcli >/dev/null; then
  echo "SKIP: needs appstreamcli (package appstream)"
  exit 77
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# "cleftwise (1.0.0) unstable; ..." and " -- Name <mail>  Sun, 13 Dec 2026 ..."
releases=0
while read -r version; do
  date_line=$(awk -v v="($version)" '$2 == v {found = 1} found && /^ -- / {print; exit}' "$changelog")
  when=$(date -u -d "$(sed 's/^ -- .*>  //' <<<"$date_line")" +%F) || fail "no date for $version"
  grep -q "<release version=\"$version\" date=\"$when\"" "$metainfo" ||
    fail "release $version of $when is not in the metainfo"
  releases=$((releases + 1))
done < <(sed -n 's/^cleftwise (\([^)]*\)).*/\1/p' "$changelog")
[ "$releases" -gt 0 ] || fail "no release read from $changelog"
listed=$(grep -c '<release ' "$metainfo")
[ "$listed" -eq "$releases" ] || fail "$listed releases in the metainfo, $releases in the changelog"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
