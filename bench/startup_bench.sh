#!/usr/bin/env bash
# Start-up time and memory of Vantrel against the floor (a minimal Qt Widgets window of the
# same size) and the desktop calculators installed here, interleaved on one Xvfb display.
# Time is from launch to the first top-level window painted and still (DAMAGE events), with the
# time it was mapped beside it; memory is resident after one idle second. Only ratios from one
# run are comparable.
#
#   bench/startup_bench.sh [RUNS [NAME=PROGRAM...]]
#
# RUNS defaults to 15; the release preset is built first. Each NAME=PROGRAM is measured in the
# same run too, for example an earlier build of Vantrel to compare against.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
runs="${1:-15}"
shift || true

cmake --preset release >/dev/null
cmake --build --preset release --target vantrel floor_window window_timer >/dev/null

fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"
out="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$out"' EXIT

programs=(vantrel floor)
declare -A command=(
    [vantrel]="$here/build/release/app/vantrel"
    [floor]="$here/build/release/bench/floor_window"
)
for peer in xcalc galculator speedcrunch qalculate-gtk gnome-calculator; do
    if command -v "$peer" >/dev/null 2>&1; then
        programs+=("$peer")
        command[$peer]="$(command -v "$peer")"
    fi
done

for extra in "$@"; do
    programs+=("${extra%%=*}")
    command[${extra%%=*}]="${extra#*=}"
done

timer="$here/build/release/bench/window_timer"
# The first start of each program, with cold caches for it, is kept apart.
for p in "${programs[@]}"; do
    "$timer" ${command[$p]} 2>/dev/null >"$out/$p.cold" || echo "-1 -1 -1 -1" >"$out/$p.cold"
done
for ((i = 0; i < runs; i++)); do
    for p in "${programs[@]}"; do
        "$timer" ${command[$p]} 2>/dev/null >>"$out/$p.runs" || true
    done
done

stats() {  # column of a file -> "min median max"
    awk -v c="$2" '$3 >= 0 {print $c}' "$1" | sort -n | awk '
        {v[NR] = $1} END {if (NR == 0) {print "- - -"; exit}
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f %.1f %.1f\n", v[1], m, v[NR]}'
}

# Columns of a timer line: map_ms first_drawn_ms painted_ms rss_kib.
read -r _ floor_ms _ <<<"$(stats "$out/floor.runs" 3)"
read -r _ floor_kib _ <<<"$(stats "$out/floor.runs" 4)"
printf '\nStart-up to the first window painted, %d interleaved runs on one Xvfb display\n' "$runs"
printf '%-18s %8s %8s %8s %8s %9s %8s %10s %9s\n' \
    program cold_ms min_ms median_ms max_ms ratio map_ms rss_MiB ratio
for p in "${programs[@]}"; do
    read -r mn md mx <<<"$(stats "$out/$p.runs" 3)"
    read -r _ map _ <<<"$(stats "$out/$p.runs" 1)"
    read -r _ kib _ <<<"$(stats "$out/$p.runs" 4)"
    read -r _ _ cold _ <"$out/$p.cold"
    awk -v p="$p" -v c="$cold" -v mn="$mn" -v md="$md" -v mx="$mx" -v fm="$floor_ms" \
        -v map="$map" -v k="$kib" -v fk="$floor_kib" 'BEGIN {
        printf "%-18s %8.1f %8.1f %8.1f %8.1f %9.2f %8.1f %10.1f %9.2f\n",
            p, c, mn, md, mx, md / fm, map, k / 1024, k / fk}'
done
