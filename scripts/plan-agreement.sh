#!/usr/bin/env bash
# Gives every file of a folder to two builds of the planner, the Linux program and the Windows
# one under Wine, and holds them to the same result: the same exit status, the same standard
# error, the same CSV bytes and the same .xlsx. The folder is what the planner's tests kept of
# the files they made (VANTREL_PLAN_CORPUS); each file is given under the same Chinese name
# with a space, from a folder of its own, so that both programs name it alike.
#   plan-agreement.sh LINUX_PROGRAM WINDOWS_PROGRAM.exe FOLDER
# Wine must be set up by the caller (WINEPREFIX, a running wineserver). Prints how many files
# both worked alike; exits 1 on the first difference, saying what differs.
set -euo pipefail

linux="$1" windows="$2" corpus="$3"
say() { printf 'vantrel (plan agreement): %s\n' "$*" >&2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: exit status, standard error and output of a program on the copy in folder $2.
run() {
    local program="$1" folder="$2" input="$3" output="$4" status=0
    if [ "$program" = "$windows" ]; then
        (cd "$folder" && wine "$program" "$input" -o "$output" >stdout 2>stderr) || status=$?
    else
        (cd "$folder" && "$program" "$input" -o "$output" >stdout 2>stderr) || status=$?
    fi
    echo "$status" >"$folder/status"
}

count=0
for file in "$corpus"/*; do
    [ -f "$file" ] || continue
    suffix="${file##*.}"
    [ "$suffix" = "$file" ] && suffix="" || suffix=".$suffix"
    input="五月 订单$suffix"
    for output in 计划.csv 计划.xlsx; do
        for side in linux windows; do
            rm -rf "${work:?}/$side"
            mkdir -p "$work/$side"
            cp "$file" "$work/$side/$input"
        done
        run "$linux" "$work/linux" "$input" "$output"
        run "$windows" "$work/windows" "$input" "$output"
        for part in status stderr "$output"; do
            if [ -e "$work/linux/$part" ] || [ -e "$work/windows/$part" ]; then
                if ! cmp -s "$work/linux/$part" "$work/windows/$part"; then
                    say "$(basename "$file") -o $output: the $part differs"
                    diff <(od -c "$work/linux/$part" 2>&1 | head -20) \
                        <(od -c "$work/windows/$part" 2>&1 | head -20) >&2 || true
                    exit 1
                fi
            fi
        done
    done
    count=$((count + 1))
done
say "$count files worked alike by both programs (each to .csv and to .xlsx)"
