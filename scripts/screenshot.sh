#!/usr/bin/env bash
# Runs the window in a virtual X display and saves pictures of it into
# build/screenshots/: before, during and after a search at the default size,
# and after it at 1250 x 950, and the targets view while it counts and when it has
# counted. The one after the search becomes docs/screenshot.png, the targets view
# docs/targets.png.
set -euo pipefail
cd "$(dirname "$0")/.."
make build
mkdir -p build/screenshots docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/reckondo-screenshot build/screenshots
cp build/screenshots/after.png docs/screenshot.png
cp build/screenshots/targets.png build/screenshots/targets-counting.png docs/
echo "wrote build/screenshots/{before,during,after,large,targets-counting,targets}.png, docs/screenshot.png and docs/targets{,-counting}.png"
