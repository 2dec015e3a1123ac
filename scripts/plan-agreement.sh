#!/usr/bin/env bash
# Gives every file of a folder to two builds of the planner, the Linux program and the Windows
# one under Wine, and holds them to the same result: the same exit status, the same standard
# error, the same CSV bytes and the same .xlsx. The folder is what the planner's tests kept of
# the files they made (VANTREL_PLAN_CORPUS); each file is given under the same Chinese name
# with a space, from a folder of its own, so that both programs name it alike.
#   plan-agreement.sh LINUX_PROGRAM WINDOWS_PROGRAM.exe FOLDER
# Wine must be set up by the caller (WINEPREFIX, a running wineserver). Prints how many files
# both worked alike; exits 1 on the first difference, saying what differs.
# One difference is Wine's, not the program's: Wine has no code page 54936, which every Windows
# has, so a CSV the Linux program reads as GB18030 is refused by the Windows one under Wine,
# which names the encoding it does not have. Such a file is counted apart, and only when both
# hold: the Windows program's message is that refusal, and the Linux program given
# `--encoding GB18030` works the file exactly as it did by itself.
set -euo pipefail

# Each run starts in a folder of its own: the programs by their full names.
linux="$(realpath "$1")" windows="$(realpath "$2")" corpus="$3"
say() { printf 'vantrel (plan agreement): %s\n' "$*" >&2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: exit status, standard error and output of a program on the copy in folder $2 (with
# any further options after the output's name).
run() {
    local program="$1" folder="$2" input="$3" output="$4" status=0
    shift 4
    if [ "$program" = "$windows" ]; then
        (cd "$folder" && wine "$program" "$input" -o "$output" "$@" >stdout 2>stderr) || status=$?
    else
        (cd "$folder" && "$program" "$input" -o "$output" "$@" >stdout 2>stderr) || status=$?
    fi
    echo "$status" >"$folder/status"
}

# The first of status, stderr and the output that differs between folders $1 and $2; none: "".
differing() {
    local part
    for part in status stderr "$3"; do
        if [ -e "$1/$part" ] || [ -e "$2/$part" ]; then
            cmp -s "$1/$part" "$2/$part" || { echo "$part"; return; }
        fi
    done
}

# Whether the Windows program in $work/windows refused the file for want of GB18030 where the
# Linux program read it as GB18030 (to .xlsx, which the encoding given does not change), or a
# web page whose declared encoding only GB18030 reads.
wants_gb18030() {
    local file="$1" input="$2"
    # A web page declaring GBK or GB2312 is read as GB18030, which holds them whole.
    if [ "$(cat "$work/windows/status")" = 65 ] &&
        grep -qixE "vantrel-plan：$input：网页声明的文字编码“(gbk|gb2312|gb18030|x-gbk|cp936|windows-936|ms936|gb_2312)”无法识别" \
            "$work/windows/stderr" && [ "$(cat "$work/linux/status")" != 65 ]; then
        return 0
    fi
    [ "$(cat "$work/windows/status")" = 65 ] &&
        [ "$(cat "$work/windows/stderr")" = "vantrel-plan：$input 第 1 行：不认识的编码“GB18030”" ] ||
        return 1
    local side
    for side in alone given; do
        rm -rf "${work:?}/$side"
        mkdir -p "$work/$side"
        cp "$file" "$work/$side/$input"
    done
    run "$linux" "$work/alone" "$input" 计划.xlsx
    run "$linux" "$work/given" "$input" 计划.xlsx --encoding GB18030
    [ -z "$(differing "$work/alone" "$work/given" 计划.xlsx)" ]
}

count=0
apart=()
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
        part="$(differing "$work/linux" "$work/windows" "$output")"
        [ -n "$part" ] || continue
        if wants_gb18030 "$file" "$input"; then
            apart+=("$(basename "$file")")
            continue 2
        fi
        say "$(basename "$file") -o $output: the $part differs"
        diff <(od -c "$work/linux/$part" 2>&1 | head -20) \
            <(od -c "$work/windows/$part" 2>&1 | head -20) >&2 || true
        exit 1
    done
    count=$((count + 1))
done
say "$count files worked alike by $linux and $windows (each to .csv and to .xlsx)"
if [ ${#apart[@]} -gt 0 ]; then
    say "${#apart[@]} not comparable under Wine (no GB18030), read as GB18030 on Linux: ${apart[*]}"
fi
