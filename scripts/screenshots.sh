#!/usr/bin/env bash
# Screenshots of the management console under a virtual X server, against a demo data folder:
# the login page, the main window with its tabs and the backup, key and restore windows; then of the script editor: the editor with its member
# list and parameter hint, the recent files, the print preview and the page setup dialog. Usage: scripts/screenshots.sh [output folder]
# (default docs/screenshots). BUILD_DIR picks the build folder (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-docs/screenshots}")
BUILD=${BUILD_DIR:-build/screenshots}

bash scripts/install-deps.sh
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target corvane_console_screenshots corvane_editor_tests

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/runtime"
# Nothing of the user's own data folder, settings or desktop is touched.
env CORVANE_DATA_DIR="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" \
    "$BUILD/tests/console/corvane_console_screenshots" "$OUT"
env CORVANE_SCREENSHOT_DIR="$OUT" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" \
    "$BUILD/tests/editor/corvane_editor_tests" --gtest_filter='Screenshots.*'
