#!/usr/bin/env bash
# Start-up of vantrel.exe under Wine against a bare Win32 window of the same size (the floor),
# interleaved on one Xvfb display with openbox, in a Wine prefix of its own: launch to the first
# top-level window painted and still, timed from outside by window_timer. Prints the size of
# vantrel.exe and the ratio of the medians; only figures from one run are comparable.
#
#   bench/wine_startup_bench.sh [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
runs="${1:-9}"

cmake --preset windows >/dev/null
cmake --build --preset windows --target vantrel win32_bare_window >/dev/null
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
)
programs=(vantrel.exe bare_window)
# The first start of each, with the prefix's caches cold for it, is left out.
for p in "${programs[@]}"; do
    "$timer" wine "${command[$p]}" >/dev/null 2>&1 || true
done
for ((i = 0; i < runs; i++)); do
    for p in "${programs[@]}"; do
        "$timer" wine "${command[$p]}" 2>/dev/null >>"$work/$p.runs" || true
    done
done
median() {  # column 3 of a timer line: painted_ms
    awk '$3 >= 0 {print $3}' "$1" | sort -n | awk '{v[NR] = $1} END {
        if (NR == 0) {print -1; exit}
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
app="$(median "$work/vantrel.exe.runs")"
floor="$(median "$work/bare_window.runs")"
printf 'vantrel.exe: %s bytes\n' "$(stat -c %s build/windows/app/vantrel.exe)"
awk -v a="$app" -v f="$floor" -v n="$runs" 'BEGIN {
    printf "start-up under Wine, launch to first paint, median of %d: vantrel.exe %.1f ms, " \
           "bare window %.1f ms, ratio %.2f\n", n, a, f, a / f}'
wineserver -k
server=""
