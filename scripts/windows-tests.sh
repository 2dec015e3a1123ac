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

# The zip and the installer handed out (the 32-bit build's): what they hold, and the installer
# as a user meets it under Wine: installed, built again and installed over itself, upgraded,
# refusing a downgrade and uninstalled, with the registry and the Start-menu folders read after
# each step.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The uninstall entries named Vantrel, one "KEY VERSION" a line.
vantrel_entries() {
    wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ {key = $0; name = ""; version = ""}
        $1 == "DisplayName" && $3 == "Vantrel" {name = key}
        $1 == "DisplayVersion" {version = $3}
        name != "" && version != "" {print name, version; name = ""}'
}
entry_value() {  # KEY NAME: the value NAME of the uninstall entry KEY
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n {
        $1 = ""; $2 = ""; sub(/^  */, ""); print}'
}
shortcuts() { find "$WINEPREFIX/drive_c" -iname 'Vantrel.lnk'; }
check_packages() {
    local build=build/windows32
    cmake --build --preset windows32 --target windows-packages 2>&1 | grep -v 'GLib-' || true
    local zip=$build/vantrel-windows.zip msi=$build/vantrel.msi
    local listed
    listed="$(LC_ALL=C.UTF-8 unzip -Z1 "$zip")"
    [ "$listed" = "$(printf 'vantrel.exe\n说明.txt')" ] ||
        { say "vantrel-windows.zip holds: $listed"; exit 1; }
    # The texts in Chinese, in the database's codepage.
    [ "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | awk 'NF == 2 {print $1}')" = 936 ] ||
        { say "vantrel.msi: the database codepage is not 936"; exit 1; }
    # What Windows Installer reads of them (msi.dll, through the codepage).
    local texts
    texts="$(wine "$build/tests/windows/msi_texts.exe" "$(winepath -w "$msi")" \
        'SELECT `Description` FROM `Shortcut`' 'SELECT `Description` FROM `LaunchCondition`' |
        tr -d '\r')"
    [ "$texts" = "$(printf '%s\n' '织带整经计算' \
        '已安装了更新版本的 Vantrel。如需安装此版本，请先在“控制面板 → 程序和功能”中卸载已安装的版本。')" ] ||
        { say "vantrel.msi's shortcut description and downgrade refusal read: $texts"; exit 1; }

    local installed="$WINEPREFIX/drive_c/Program Files (x86)/Vantrel/vantrel.exe"
    local all_users="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel.lnk"
    local again="$work/again.msi" newer="$work/newer.msi" entries key
    "$build/packaging/windows/make-msi.sh" 0.1.0 "$again" 2>&1 | grep -v 'GLib-' || true
    "$build/packaging/windows/make-msi.sh" 9.0.0 "$newer" 2>&1 | grep -v 'GLib-' || true
    [ "$(msiinfo export "$msi" Property | grep ProductCode)" != \
        "$(msiinfo export "$again" Property | grep ProductCode)" ] ||
        { say "vantrel.msi built twice has the same product code"; exit 1; }
    expect_one() {  # VERSION STEP: exactly one entry, of VERSION, and the shortcut for all users
        entries="$(vantrel_entries)"
        [ "$(printf '%s\n' "$entries" | grep -c .)" = 1 ] && [ "${entries##* }" = "$1" ] ||
            { say "after $2 the uninstall entries are: ${entries:-none}"; exit 1; }
        [ -f "$installed" ] || { say "after $2 there is no vantrel.exe"; exit 1; }
        [ "$(shortcuts)" = "$all_users" ] ||
            { say "after $2 the shortcuts are: $(shortcuts)"; exit 1; }
    }
    wine msiexec /i "$msi" /qn
    expect_one 0.1.0 "installing vantrel.msi"
    key="${entries% *}"
    local want value
    for want in "HelpLink=http://orlimo.example/peixun.html" "URLInfoAbout=http://orlimo.example" \
        "Publisher=Orlimo"; do
        value="$(entry_value "$key" "${want%%=*}")"
        [ "$value" = "${want#*=}" ] || { say "the uninstall entry's ${want%%=*} is '$value'"; exit 1; }
    done
    value="$(entry_value "$key" Size)"
    [ "${value:-0}" -ge "$(($(stat -c %s "$installed") / 1024))" ] ||
        { say "the uninstall entry gives the size as '$value'"; exit 1; }
    [ -f "$WINEPREFIX/drive_c/windows/Installer/${key##*\\}/vantrel.ico" ] ||
        { say "the uninstall entry has no icon"; exit 1; }
    wine msiexec /i "$msi" /qn
    expect_one 0.1.0 "installing vantrel.msi a second time"
    wine msiexec /i "$again" /qn
    expect_one 0.1.0 "installing the same version built again"
    [ "${entries% *}" != "$key" ] || { say "the same version built again did not replace the first"; exit 1; }
    wine msiexec /i "$newer" /qn
    expect_one 9.0.0 "upgrading to 9.0.0"
    if wine msiexec /i "$msi" /qn; then
        say "vantrel.msi 0.1.0 installed over 9.0.0"
        exit 1
    fi
    expect_one 9.0.0 "the refused downgrade"
    wine msiexec /x "$newer" /qn
    if [ -n "$(vantrel_entries)" ] || [ -e "${installed%/*}" ] || [ -n "$(shortcuts)" ] ||
        wine reg query 'HKLM\Software\Orlimo' >/dev/null 2>&1 ||
        wine reg query 'HKLM\Software\Wow6432Node\Orlimo' >/dev/null 2>&1; then
        say "uninstalling left behind: $(vantrel_entries) $(shortcuts) $(ls "${installed%/*}" 2>/dev/null)"
        exit 1
    fi
    say "vantrel-windows.zip $(stat -c %s "$zip") bytes, vantrel.msi $(stat -c %s "$msi") bytes:" \
        "installed, reinstalled, replaced by a rebuild, upgraded, refused a downgrade, uninstalled"
}
check_packages

wineserver -k
server=""
say "the Windows build and its tests under Wine took $(($(date +%s) - began)) s"
