#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks every artefact there:
# check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/reckondo-plus bin/reckondo-solve share/reckondo-plus/help.html \
         share/man/man1/reckondo-solve.1 share/man/man1/reckondo-plus.1 \
         share/icons/hicolor/scalable/apps/net.reckondo.ReckondoPlus.svg; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done

desktop-file-validate "$prefix/share/applications/net.reckondo.ReckondoPlus.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/net.reckondo.ReckondoPlus.metainfo.xml" >/dev/null ||
  fail "metainfo"
grep -q "version=\"$version\"" "$prefix/share/metainfo/net.reckondo.ReckondoPlus.metainfo.xml" ||
  fail "metainfo does not name release $version"

# Every PNG icon is a PNG of the size its folder names.
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/net.reckondo.ReckondoPlus.png
  [ -s "$png" ] || fail "no ${size}px icon"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  w=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
  h=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x$h"
done

# The man pages render without warnings.
for page in reckondo-solve reckondo-plus; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# The installed programs run and agree on the version.
[ "$("$prefix/bin/reckondo-solve" --version)" = "reckondo-solve $version" ] || fail "reckondo-solve --version"
[ "$("$prefix/bin/reckondo-solve" -t 7 2 5 2>/dev/null)" = "2+5 = 7" ] || fail "installed solver"
export QT_QPA_PLATFORM=offscreen
[ "$("$prefix/bin/reckondo-plus" --version 2>/dev/null)" = "reckondo-plus $version" ] || fail "reckondo-plus --version"
status=0
"$prefix/bin/reckondo-plus" --threads 0 >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "reckondo-plus --threads 0 ended with status $status"
# The window finds the help page of its own prefix.
page_url="file://$(cd "$prefix/share/reckondo-plus" && pwd -P)/help.html"
"$prefix/bin/reckondo-plus" --help 2>/dev/null | grep -qF "$page_url" || fail "window does not use $page_url"
# And it opens and keeps running until it is ended.
status=0
timeout 3 "$prefix/bin/reckondo-plus" >/dev/null 2>&1 || status=$?
[ "$status" = 124 ] || fail "installed window ended with status $status"
echo "install checks passed"
