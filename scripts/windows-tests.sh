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

# The Qt window's client area at 96 and 144 dpi, with its labels' ink boxes, for the Windows
# window's to be compared with (by the Linux layout test, built here if it is not yet). They
# stay in VANTREL_PICTURE_DIR when the caller names one.
pictures="${VANTREL_PICTURE_DIR:-$work/pictures}"
mkdir -p "$pictures"
qt_pictures() {
    local layout_tests=build/dev/tests/window/window_layout_tests scale
    if [ ! -x "$layout_tests" ]; then
        cmake --preset dev >/dev/null
        cmake --build --preset dev -j "$jobs" --target window_layout_tests
    fi
    for scale in 1 1.5; do
        VANTREL_PICTURE_DIR="$pictures" QT_SCALE_FACTOR="$scale" "$layout_tests" \
            --gtest_filter='Layout.client_area_picture*' >"$work/qt-pictures.log" 2>&1 ||
            { cat "$work/qt-pictures.log" >&2; say "the Qt window's picture at scale $scale failed"; exit 1; }
    done
    say "the Qt window's client area at 96 and 144 dpi: $pictures/qt-96.png, qt-144.png"
}
qt_pictures

# The prefix is a Chinese Windows as far as Wine goes: the Chinese locale (made here, in a
# folder of our own, from the system's locale sources), and a Chinese face linked to the
# faces of menus and boxes, as every Windows links one.
mkdir -p "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" 2>/dev/null ||
    [ -e "$work/locale/zh_CN.UTF-8/LC_CTYPE" ] || { say "could not make the zh_CN.UTF-8 locale"; exit 1; }
export LOCPATH="$work/locale"
# (This shell, started before the locale was there, would warn that it cannot use it.)
{ export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8; } 2>/dev/null

# One server for every Wine program from here on; the prefix's own processes are started
# now, with nothing of the tests' output in their hands.
wineserver -p
server=yes
wineboot --init </dev/null >/dev/null 2>&1
say "made the Wine prefix ($(($(date +%s) - began)) s so far)"

# A value in the prefix's registry, set by the 64-bit loader (the prefix is a 64-bit one).
wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
registry() {
    "$wine64" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 ||
        { say "could not set $1\\$2"; exit 1; }
}
# Settings the prefix's own programs read when they start (the desktop's among them): the
# server is started again, and those programs with it, before any test's.
restart_server() {
    wineserver -k
    wineserver -w
    wineserver -p
    wineboot </dev/null >/dev/null 2>&1
}
link_chinese_face() {
    local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
    for face in 'MS Shell Dlg' 'MS Shell Dlg 2' Tahoma SimSun 'Microsoft Sans Serif'; do
        registry "$link" "$face" REG_MULTI_SZ 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC'
    done
}
# The Song face from Debian under the names of a Chinese Windows' Song faces.
register_simsun() {
    local replace='HKCU\Software\Wine\Fonts\Replacements' name
    for name in SimSun 宋体 NSimSun 新宋体; do
        registry "$replace" "$name" REG_SZ 'AR PL UMing CN'
    done
}
set_dpi() {
    registry 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$1"
    restart_server
}
link_chinese_face
restart_server

# Programs without a window in parallel; the window tests one at a time on the display. Under
# load a Wine program now and then fails to start at all, printing nothing: such a case is run
# once more (a failing test fails again).
ctest --preset windows -LE ui -j "$jobs" --repeat until-pass:2

# The window tests in each configuration, each leaving its pictures in a folder of its own
# beside the Qt window's; the client area's picture at 144 dpi as well.
window_tests() {
    local folder="$pictures/$1"
    mkdir -p "$folder"
    cp "$pictures"/qt-*.ink "$folder/"
    VANTREL_PICTURE_DIR="$folder" ctest --preset windows -L ui
    set_dpi 144
    VANTREL_PICTURE_DIR="$folder" ctest --preset windows -L ui -R 'client_area_picture'
    set_dpi 96
    say "$1: the Windows window's pictures are in $folder"
}
window_tests chinese
register_simsun
restart_server
window_tests simsun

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
