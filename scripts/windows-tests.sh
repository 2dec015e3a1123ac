#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64, for x86-64 (the windows preset) and for
# 32-bit x86 (windows32), checks that neither imports anything Windows 7 SP1 lacks, and runs
# the tests of both under Wine (the 32-bit ones through wine32, inside the same 64-bit prefix):
# the core and reaction tests as Windows programs, then the real vantrel.exe on the X display
# in DISPLAY, read from outside by a test program of our own. Wine gets a prefix, home
# and runtime folder of its own, made here and removed again, and one wineserver kept running
# for all of it, ended by its own command when done or on failure.
# Called by bootstrap.sh test, which installs the packages; runs on its own as well.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

say() { printf 'vantrel (windows): %s\n' "$*" >&2; }
jobs="${VANTREL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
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

presets=(windows windows32)
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    say "built $(stat -c %s "build/$preset/app/vantrel.exe") bytes of vantrel.exe ($preset)"
done

# Windows 7 SP1 on: no program of either build imports a function that Windows 7 lacks.
mapfile -t programs < <(find build/windows/app build/windows/tests build/windows/bench \
    build/windows32/app build/windows32/tests build/windows32/bench -name '*.exe')
python3 tests/windows/check_imports.py x86_64-w64-mingw32-objdump \
    tests/windows/windows7-imports.txt "${programs[@]}"
say "${#programs[@]} programs import only what Windows 7 SP1 has"

# One server for every Wine program from here on; the prefix's own processes are started
# now, with nothing of the tests' output in their hands.
wineserver -p
server=yes
wineboot --init </dev/null >/dev/null 2>&1
say "made the Wine prefix ($(($(date +%s) - began)) s so far)"

# Programs without a window in parallel; the window tests one at a time on the display. Under
# load a Wine program now and then fails to start at all, printing nothing: such a case is run
# once more (a failing test fails again).
for preset in "${presets[@]}"; do
    ctest --preset "$preset" -LE ui -j "$jobs" --repeat until-pass:2
    ctest --preset "$preset" -L ui
done

# The zip and the installer: what they hold, and the installer installing and uninstalling.
check_packages() {
    cmake --build --preset windows --target windows-packages 2>&1 | grep -v 'GLib-' || true
    local zip=build/windows/vantrel-windows.zip msi=build/windows/vantrel.msi
    local listed
    listed="$(LC_ALL=C.UTF-8 unzip -Z1 "$zip")"
    [ "$listed" = "$(printf 'vantrel.exe\n说明.txt')" ] ||
        { say "vantrel-windows.zip holds: $listed"; exit 1; }
    local installed="$WINEPREFIX/drive_c/Program Files/Vantrel/vantrel.exe"
    wine msiexec /i "$msi" /qn
    [ -f "$installed" ] || { say "vantrel.msi installed no vantrel.exe"; exit 1; }
    find "$WINEPREFIX/drive_c" -iname 'Vantrel.lnk' | grep 'Start Menu' >/dev/null ||
        { say "vantrel.msi made no Start-menu shortcut"; exit 1; }
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        grep 'DisplayName.*Vantrel' >/dev/null || { say "vantrel.msi made no uninstall entry"; exit 1; }
    wine msiexec /x "$msi" /qn
    if [ -e "$installed" ] || find "$WINEPREFIX/drive_c" -iname 'Vantrel.lnk' | grep . >/dev/null; then
        say "uninstalling vantrel.msi left files behind"
        exit 1
    fi
    say "vantrel-windows.zip $(stat -c %s "$zip") bytes, vantrel.msi $(stat -c %s "$msi") bytes:" \
        "installed and uninstalled"
}
check_packages

wineserver -k
server=""
say "the Windows build and its tests under Wine took $(($(date +%s) - began)) s"
