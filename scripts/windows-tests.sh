#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 (the windows preset) and runs its tests under
# Wine: the core and reaction tests as Windows programs, then the real vantrel.exe on the X
# display in DISPLAY, read from outside by a test program of our own. Wine gets a prefix, home
# and runtime folder of its own, made here and removed again, and one wineserver kept running
# for all of it, ended by its own command when done or on failure.
# Called by bootstrap.sh test, which installs the packages; runs on its own as well.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

say() { printf 'vantrel (windows): %s\n' "$*" >&2; }
jobs="$(nproc 2>/dev/null || echo 2)"
began="$(date +%s)"

work="$(mktemp -d)"
mkdir -p "$work/home" "$work/run" "$work/prefix"
chmod 700 "$work/run"
export WINEPREFIX="$work/prefix" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Test discovery and the tests themselves run under wine64 (the toolchain's emulator) and
# must find the prefix: it is exported above, before anything is built.

server=""
cleanup() {
    if [ -n "$server" ]; then
        wineserver -k 2>/dev/null || true
        server=""
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
say "built $(stat -c %s build/windows/app/vantrel.exe) bytes of vantrel.exe"

# One server for every Wine program from here on; the prefix's own processes are started
# now, with nothing of the tests' output in their hands.
wineserver -p
server=yes
wineboot --init </dev/null >/dev/null 2>&1
say "made the Wine prefix ($(($(date +%s) - began)) s so far)"

# Programs without a window in parallel; the window tests one at a time on the display.
ctest --preset windows -LE ui -j "$jobs"
ctest --preset windows -L ui

wineserver -k
server=""
say "the Windows build and its tests under Wine took $(($(date +%s) - began)) s"
