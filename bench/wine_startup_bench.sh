#!/usr/bin/env bash
# Start-up of vantrel.exe under Wine against a bare Win32 window of the same size (the floor),
# for the x86-64 and the 32-bit build (each against a bare window of its own build, the 32-bit
# ones through WoW64), interleaved on one Xvfb display with openbox, in a Wine prefix of its
# own: launch to the first top-level window painted and still, timed from outside by
# window_timer, and the resident memory after one idle second. Prints the size of vantrel.exe
# and the ratios of the medians; only figures from one run are comparable. EARLIER, another
# x86-64 vantrel.exe (an earlier build, say), is run in the same rounds and set beside this one.
#
#   bench/wine_startup_bench.sh [RUNS [EARLIER]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
runs="${1:-15}"
earlier="${2:-}"
if [ -n "$earlier" ]; then
    earlier="$(realpath "$earlier")"
fi

for preset in windows windows32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target vantrel win32_bare_window >/dev/null
done
cmake --preset release >/dev/null
cmake --build --preset release --target window_timer >/dev/null

work="$(mktemp -d)"
mkdir -p "$work/home" "$work/run" "$work/prefix"
chmod 700 "$work/run"
export WINEPREFIX="$work/prefix" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d

fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
openbox=$!
server=""
finish() {
    [ -z "$server" ] || wineserver -k 2>/dev/null || true
    kill "$openbox" "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

wineserver -p
server=yes
wineboot --init </dev/null >/dev/null 2>&1

timer="$here/build/release/bench/window_timer"
declare -A command=(
    [vantrel.exe]="$here/build/windows/app/vantrel.exe"
    [bare_window]="$here/build/windows/bench/win32_bare_window.exe"
    [vantrel.exe_32]="$here/build/windows32/app/vantrel.exe"
    [bare_window_32]="$here/build/windows32/bench/win32_bare_window.exe"
)
programs=(vantrel.exe bare_window vantrel.exe_32 bare_window_32)
if [ -n "$earlier" ]; then
    command[earlier]="$earlier"
    programs+=(earlier)
fi
# Each through its own loader, so that the process timed and measured is the program itself
# (with wine32 installed, "wine" hands a 64-bit program on to another process).
wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
declare -A loader=(
    [vantrel.exe]="$wine64" [bare_window]="$wine64" [vantrel.exe_32]=wine [bare_window_32]=wine
    [earlier]="$wine64"
)
# The first start of each, with the prefix's caches cold for it, is left out.
for p in "${programs[@]}"; do
    "$timer" "${loader[$p]}" "${command[$p]}" >/dev/null 2>&1 || true
done
for ((i = 0; i < runs; i++)); do
    for p in "${programs[@]}"; do
        "$timer" "${loader[$p]}" "${command[$p]}" 2>/dev/null >>"$work/$p.runs" || true
    done
done
median() {  # FILE COLUMN: the median of a timer column over the runs that painted
    awk -v c="$2" '$3 >= 0 {print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {
        if (NR == 0) {print -1; exit}
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
report() {  # PROGRAM FLOOR BUILD
    local app floor app_kib floor_kib
    app="$(median "$work/$1.runs" 3)"
    floor="$(median "$work/$2.runs" 3)"
    app_kib="$(median "$work/$1.runs" 4)"
    floor_kib="$(median "$work/$2.runs" 4)"
    printf 'vantrel.exe (%s): %s bytes\n' "$3" "$(stat -c %s "${command[$1]}")"
    awk -v a="$app" -v f="$floor" -v n="$runs" -v b="$3" 'BEGIN {
        printf "start-up under Wine (%s), launch to first paint, median of %d: vantrel.exe %.1f ms, " \
               "bare window %.1f ms, ratio %.2f\n", b, n, a, f, a / f}'
    awk -v a="$app_kib" -v f="$floor_kib" -v b="$3" 'BEGIN {
        printf "memory after one idle second (%s), median: vantrel.exe %.1f MiB, " \
               "bare window %.1f MiB, ratio %.2f\n", b, a / 1024, f / 1024, a / f}'
}
report vantrel.exe bare_window x86-64
report vantrel.exe_32 bare_window_32 32-bit
if [ -n "$earlier" ]; then
    report earlier bare_window "x86-64, the earlier build"
    awk -v a="$(median "$work/vantrel.exe.runs" 3)" -v e="$(median "$work/earlier.runs" 3)" 'BEGIN {
        printf "this vantrel.exe against the earlier one (x86-64): %.1f ms against %.1f ms, " \
               "ratio %.2f\n", a, e, a / e}'
fi
wineserver -k
server=""
