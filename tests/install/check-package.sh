#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the
# programs from there: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target package >/dev/null
deb=$build/reckondo-plus_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || fail "no package $deb"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "package does not depend on $lib: $depends"
done
grep -q "fonts-liberation2 | fonts-croscore" <<<"$depends" || fail "package does not depend on a font: $depends"
grep -q "xdg-utils" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "package does not recommend xdg-utils"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

dpkg -x "$deb" "$scratch/root"
root=$scratch/root/usr
for f in bin/reckondo-plus bin/reckondo-solve share/applications/net.reckondo.ReckondoPlus.desktop \
         share/metainfo/net.reckondo.ReckondoPlus.metainfo.xml share/reckondo-plus/help.html \
         share/man/man1/reckondo-solve.1 share/icons/hicolor/48x48/apps/net.reckondo.ReckondoPlus.png; do
  [ -s "$root/$f" ] || fail "package lacks /usr/$f"
done

[ "$("$root/bin/reckondo-solve" --version)" = "reckondo-solve $version" ] || fail "packaged solver version"
[ "$("$root/bin/reckondo-solve" -t 7 2 5 2>/dev/null)" = "2+5 = 7" ] || fail "packaged solver"
export QT_QPA_PLATFORM=offscreen
[ "$("$root/bin/reckondo-plus" --version 2>/dev/null)" = "reckondo-plus $version" ] || fail "packaged window version"
status=0
timeout 3 "$root/bin/reckondo-plus" >/dev/null 2>&1 || status=$?
[ "$status" = 124 ] || fail "packaged window ended with status $status"
echo "package checks passed"
