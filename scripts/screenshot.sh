#!/usr/bin/env bash
# Runs the window in a virtual X display, solves a problem and saves
# docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
make build
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/reckondo-screenshot docs/screenshot.png
echo "wrote docs/screenshot.png"
