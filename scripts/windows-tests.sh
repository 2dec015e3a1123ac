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
mounts=()
cleanup() {
    if [ -n "$server" ]; then
        wineserver -k 2>/dev/null || true
        server=""
    fi
    local mounted
    for mounted in "${mounts[@]}"; do
        umount "$mounted" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

presets=(windows windows32)
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    say "built $(stat -c %s "build/$preset/app/vantrel.exe") bytes of vantrel.exe and" \
        "$(stat -c %s "build/$preset/plan/vantrel-plan.exe") bytes of vantrel-plan.exe ($preset)"
done

# Windows 7 SP1 on: no program of either build imports a function that Windows 7 lacks.
# (The window tests' driver is left out: it asks for Windows 10's DPI functions on purpose.)
mapfile -t programs < <(find build/windows/app build/windows/plan build/windows/tests \
    build/windows/bench build/windows32/app build/windows32/plan build/windows32/tests \
    build/windows32/bench -name '*.exe' ! -name windows_window_tests.exe)
python3 tests/windows/check_imports.py x86_64-w64-mingw32-objdump \
    tests/windows/windows7-imports.txt "${programs[@]}"
say "${#programs[@]} programs import only what Windows 7 SP1 has"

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
    # The job cards' sample page as the Qt binding's PDF shows at 100 dpi, and its ink boxes.
    local card_tests=build/dev/tests/plan/plan_card_picture_tests
    if [ ! -x "$card_tests" ]; then
        cmake --build --preset dev -j "$jobs" --target plan_card_picture_tests
    fi
    VANTREL_PICTURE_DIR="$pictures" "$card_tests" >"$work/qt-cards.log" 2>&1 ||
        { cat "$work/qt-cards.log" >&2; say "the Qt binding's job cards picture failed"; exit 1; }
    say "the Qt binding's job cards page at 100 dpi: $pictures/qt-cards.png"
}
qt_pictures

# The files the Linux planner's program and workbook tests give it, kept for the Windows one to
# be given the same (plan-agreement.sh, once the prefix is made). The Linux program is the dev
# build's, under AddressSanitizer, whose leak report at the end is not the program's output.
plan_corpus() {
    local tests=(plan_program_tests plan_workbook_rows_tests plan_ods_hostile_tests) test
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs" --target vantrel-plan "${tests[@]}"
    mkdir -p "$work/corpus"
    for test in "${tests[@]}"; do
        VANTREL_PLAN_CORPUS="$work/corpus" QT_QPA_PLATFORM=offscreen VANTREL_REQUIRE_OFFICE=1 \
            ASAN_OPTIONS=detect_leaks=0 "build/dev/tests/plan/$test" >"$work/corpus.log" 2>&1 ||
            { cat "$work/corpus.log" >&2; say "the Linux planner's $test failed"; exit 1; }
    done
    say "the Linux planner's tests left $(find "$work/corpus" -type f | wc -l) files to agree on"
}
plan_corpus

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

# The planner's system tests meet a full disk and a read-only file system where this script
# may mount them (as root): a small tmpfs each, an old file in it, named to the tests by the
# path Wine gives it on its Z: drive.
if [ "$(id -u)" = 0 ]; then
    for kind in full read-only; do
        mkdir -p "$work/$kind"
        mount -t tmpfs -o size=64k tmpfs "$work/$kind" || continue
        mounts+=("$work/$kind")
        printf old >"$work/$kind/五月 订单.csv"
    done
    if [ "${#mounts[@]}" = 2 ] && mount -o remount,ro "$work/read-only"; then
        export VANTREL_FULL_FOLDER="Z:${work//\//\\}\\full"
        export VANTREL_READ_ONLY_FOLDER="Z:${work//\//\\}\\read-only"
        say "a full disk in $VANTREL_FULL_FOLDER, a read-only file system in $VANTREL_READ_ONLY_FOLDER"
    fi
fi

# Programs without a window in parallel; the window tests one at a time on the display. Under
# load a Wine program now and then fails to start at all, printing nothing: such a case is run
# once more (a failing test fails again).
for preset in "${presets[@]}"; do
    ctest --preset "$preset" -LE 'ui|plan' -j "$jobs" --repeat until-pass:2
done
# The real vantrel-plan.exe of each build as a user starts it, one test at a time (one of them
# presses Ctrl+C on its console in the middle of a long sheet).
# (As the tests above, each is given a second try: Wine's consoles and their control events
# under a loaded machine now and then miss one. What a failure printed is kept in the log.)
for preset in "${presets[@]}"; do
    ctest --preset "$preset" -L '^plan$' --no-tests=error --output-on-failure --repeat until-pass:2
done
# The plan flow of each build's vantrel.exe on the display, its dialogs answered from outside,
# one test at a time.
for preset in "${presets[@]}"; do
    ctest --preset "$preset" -L planflow --no-tests=error --output-on-failure --repeat until-pass:2
done
# Every file of the corpus through the Linux program and each build's vantrel-plan.exe, in the
# prefix's Chinese locale: the same exit status, messages and output bytes.
for preset in "${presets[@]}"; do
    ASAN_OPTIONS=detect_leaks=0 scripts/plan-agreement.sh build/dev/plan/vantrel-plan \
        "build/$preset/plan/vantrel-plan.exe" "$work/corpus"
done
# The job cards' page drawn by GDI on a bitmap, its ink held against the Qt binding's.
mkdir -p "$pictures/cards"
cp "$pictures"/qt-cards.* "$pictures/cards/"
VANTREL_PICTURE_DIR="$pictures/cards" ctest --preset windows -R 'CardDrawing\.' --no-tests=error
say "the Win32 binding's job cards page: $pictures/cards/win32-cards.bmp"

# The window tests in each configuration, each leaving its pictures in a folder of its own
# beside the Qt window's; the client area's picture at 144 dpi as well. The 32-bit build's in
# the first configuration.
window_tests() {  # CONFIGURATION PRESET
    local folder="$pictures/$1"
    mkdir -p "$folder"
    cp "$pictures"/qt-*.ink "$folder/"
    VANTREL_PICTURE_DIR="$folder" ctest --preset "$2" -L ui
    set_dpi 144
    VANTREL_PICTURE_DIR="$folder" ctest --preset "$2" -L ui -R 'client_area_picture'
    set_dpi 96
    say "$1: the Windows window's pictures are in $folder"
}
window_tests chinese windows
window_tests chinese-32-bit windows32
register_simsun
restart_server
window_tests simsun windows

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
plan_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel 整经计划.lnk"
# A key's default value as reg.exe prints it, in the prefix's code page (936).
default_value() {
    wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | iconv -f CP936 -t UTF-8 |
        awk -F 'REG_SZ' 'NF > 1 {sub(/^ +/, "", $2); print $2}'
}
# The plan flow's verb on the context menu of each type it reads: "TYPE TEXT|COMMAND" a line.
plan_verbs() {
    local suffix key
    for suffix in xlsx xlsm xls ods csv; do
        key="HKLM\\Software\\Classes\\SystemFileAssociations\\.$suffix\\shell\\VantrelPlan"
        printf '%s %s|%s\n' "$suffix" "$(default_value "$key")" "$(default_value "$key\\command")"
    done
}
installed_verbs="$(for suffix in xlsx xlsm xls ods csv; do
    printf '%s 用 Vantrel 计算整经计划|"C:\\Program Files (x86)\\Vantrel\\vantrel.exe" --plan "%%1"\n' "$suffix"
done)"
# How many times the system PATH names the installed folder (with or without its last backslash).
on_path() {
    wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH \
        2>/dev/null | tr -d '\r' | awk '$1 == "PATH" {$1 = ""; $2 = ""; sub(/^  */, ""); print}' |
        tr ';' '\n' | grep -ciFx -e 'C:\Program Files (x86)\Vantrel' \
        -e 'C:\Program Files (x86)\Vantrel\' || true
}
check_packages() {
    local build=build/windows32
    cmake --build --preset windows32 --target windows-packages 2>&1 | grep -v 'GLib-' || true
    local zip=$build/vantrel-windows.zip msi=$build/vantrel.msi
    # The zip's names as its headers hold them, for a Chinese Windows reads them otherwise
    # than unzip under a UTF-8 locale; then unzip's test and the bytes it gives back.
    python3 tests/windows/check_zip_names.py "$zip" "$build/app/vantrel.exe" \
        "$build/plan/vantrel-plan.exe" packaging/windows/说明.txt ||
        { say "vantrel-windows.zip is not as handed out"; exit 1; }
    say "vantrel-windows.zip: names in code page 936 with their UTF-8 forms, as shown above"
    # The texts in Chinese, in the database's codepage.
    [ "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | awk 'NF == 2 {print $1}')" = 936 ] ||
        { say "vantrel.msi: the database codepage is not 936"; exit 1; }
    # What Windows Installer reads of them (msi.dll, through the codepage).
    local texts
    texts="$(wine "$build/tests/windows/msi_texts.exe" "$(winepath -w "$msi")" \
        "SELECT \`Description\` FROM \`Shortcut\` WHERE \`Shortcut\` = 'VantrelShortcut'" \
        "SELECT \`Name\` FROM \`Shortcut\` WHERE \`Shortcut\` = 'VantrelPlanShortcut'" \
        "SELECT \`Description\` FROM \`Shortcut\` WHERE \`Shortcut\` = 'VantrelPlanShortcut'" \
        'SELECT `Description` FROM `LaunchCondition`' |
        tr -d '\r')"
    [ "$texts" = "$(printf '%s\n' '织带整经计算' 'VPLAN|Vantrel 整经计划' '计算工作簿中各订单的整经计划' \
        '已安装了更新版本的 Vantrel。如需安装此版本，请先在“控制面板 → 程序和功能”中卸载已安装的版本。')" ] ||
        { say "vantrel.msi's shortcut names and descriptions and downgrade refusal read: $texts"; exit 1; }

    local installed="$WINEPREFIX/drive_c/Program Files (x86)/Vantrel/vantrel.exe"
    local planner="$WINEPREFIX/drive_c/Program Files (x86)/Vantrel/vantrel-plan.exe"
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
        # The planner beside it, its folder on the system PATH once (cmd.exe finds it by name).
        cmp -s "$planner" "$build/plan/vantrel-plan.exe" ||
            { say "after $2 vantrel-plan.exe is not the one built"; exit 1; }
        [ "$(on_path)" = 1 ] ||
            { say "after $2 the system PATH names the folder $(on_path) times"; exit 1; }
        [ "$(shortcuts)" = "$all_users" ] ||
            { say "after $2 the shortcuts are: $(shortcuts)"; exit 1; }
        # The plan flow: its shortcut (vantrel.exe --plan, the argument in the link's UTF-16
        # strings) and its verb on each type's context menu.
        python3 -c 'import sys; sys.exit("--plan".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
            "$plan_shortcut" 2>/dev/null ||
            { say "after $2 there is no shortcut to vantrel.exe --plan at $plan_shortcut"; exit 1; }
        [ "$(plan_verbs)" = "$installed_verbs" ] ||
            { say "after $2 the plan flow's verbs read:"; plan_verbs >&2; exit 1; }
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
        [ "$(on_path)" != 0 ] || [ -e "$plan_shortcut" ] ||
        [ "$(plan_verbs)" != "$(printf '%s |\n' xlsx xlsm xls ods csv)" ] ||
        wine reg query 'HKLM\Software\Orlimo' >/dev/null 2>&1 ||
        wine reg query 'HKLM\Software\Wow6432Node\Orlimo' >/dev/null 2>&1; then
        say "uninstalling left behind: $(vantrel_entries) $(shortcuts) $(plan_verbs)" \
            "$(ls "${installed%/*}" 2>/dev/null) the folder on the PATH $(on_path) times"
        exit 1
    fi
    say "vantrel-windows.zip $(stat -c %s "$zip") bytes, vantrel.msi $(stat -c %s "$msi") bytes:" \
        "installed, reinstalled, replaced by a rebuild, upgraded, refused a downgrade, uninstalled" \
        "(vantrel-plan.exe on the system PATH, the plan flow's shortcut and verbs while installed)"
}
check_packages

wineserver -k
server=""
say "the Windows build and its tests under Wine took $(($(date +%s) - began)) s"
