#!/usr/bin/env bash
# Runs the window in a virtual X display and saves pictures of it into
# build/screenshots/: before a search, a long search mid-way and stopped, the
# game's example solved, stale results, the window at 1250 x 950, and the
# targets view while it counts, counted, out of date and over -9999..9999;
# then the solved example, ten solutions, stale results and the view again at
# 2x scale on a 1600 x 1200 screen (2x-*), with only DejaVu installed
# (dejavu-*) and with a dark palette (dark-*). The few the README shows are
# copied into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
make build
shots=build/screenshots
mkdir -p "$shots" docs
shoot() {  # SCREEN ARGS...
  local screen=$1
  shift
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" build/reckondo-screenshot "$shots" "$@"
}
shoot 1280x1024
QT_SCALE_FACTOR=2 shoot 1600x1200 --prefix 2x- --short
# Only DejaVu: fontconfig sees its folder alone.
cat > "$shots/fonts-dejavu.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$PWD/$shots/fontconfig-cache</cachedir>
</fontconfig>
CONF
FONTCONFIG_FILE="$PWD/$shots/fonts-dejavu.conf" shoot 1280x1024 --prefix dejavu- --short
shoot 1280x1024 --prefix dark- --short --dark
cp "$shots/after.png" docs/screenshot.png
cp "$shots/targets-counting.png" "$shots/stale.png" docs/
echo "wrote $shots/*.png; docs/screenshot.png, docs/targets-counting.png and docs/stale.png"
