#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vantrel, then builds and starts it (run) or builds it and runs
# every test (test). Installs only the Debian packages that are missing.
set -euo pipefail
# (A grep in a pipeline reads all its input: with pipefail, grep -q stopping early would fail
# the pipeline when the writer is still writing.)

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# What building and running the program needs. Nothing here adds a printer or a print server.
run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libfontconfig-dev libxcb1-dev libcups2-dev libglib2.0-dev
    zlib1g-dev
    qt6-translations-l10n xdg-utils
)
# What the tests add: the test and benchmark libraries (expat and libxlsxwriter for the workbook
# benchmarks to compare with), clang for the fuzzer, a virtual display with a window manager, a
# print server with the PDF tools, the spreadsheet program that makes and reads the planning
# program's test workbooks (and its Python bridge, which saves one with a password to open), the CJK faces the window falls back on, and the tools that build and
# check the Debian package.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev libxlsxwriter-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils openbox qt6-wayland libxcb-damage0-dev fonts-noto-cjk
    cups cups-client poppler-utils libreoffice-calc-nogui python3-uno python3-openpyxl
    python3-xlsxwriter gnumeric
    desktop-file-utils appstream man-db
    debhelper dpkg-dev lintian file
)
# The Windows build and its tests under Wine (scripts/windows-tests.sh): the mingw-w64
# compilers with the posix thread model, GoogleTest's sources, Wine, the tools that make the
# installer and check the zip (python3 makes the zip itself), the Chinese locale's sources and
# a Song face for the test prefix; zlib built for both Windows targets, for the planner.
# wine32 (i386) runs the 32-bit build's tests: the i386 architecture is added first.
windows_packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest python3 wine wine64
    wine32:i386 msitools wixl unzip locales fonts-arphic-uming libz-mingw-w64-dev
)

# The Windows program, cross-built and tested under Wine by a script of its own.
test_windows() {
    "$here/scripts/windows-tests.sh"
}

say() { printf 'vantrel: %s\n' "$*" >&2; }

# Packages of another architecture (wine32:i386) need that architecture known to dpkg; apt's
# lists are read anew by install_missing, which updates them before installing.
foreign_architectures() {
    local arch
    for p in "$@"; do
        case "$p" in
        *:*)
            arch="${p##*:}"
            if ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null &&
                [ "$arch" != "$(dpkg --print-architecture)" ]; then
                say "adding the $arch architecture for $p"
                if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture "$arch"; else
                    dpkg --add-architecture "$arch"; fi
            fi
            ;;
        esac
    done
}

install_missing() {
    foreign_architectures "$@"
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep 'install ok installed' >/dev/null; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            say "these Debian packages are missing: ${missing[*]}"
            say "run this script as root, or install sudo, so that they can be installed"
            exit 1
        fi
    fi
    say "installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        "${missing[@]}"
}

jobs="$(nproc 2>/dev/null || echo 2)"

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs" "${@:2}"
}

# Processes this script started, ended on exit by their ids, and files it made.
started=()
made=()
cleanup() {
    purge_package
    # Last started first: a program before its display.
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null || true
        wait "${started[i]}" 2>/dev/null || true
    done
    for path in "${made[@]}"; do
        rm -rf "$path"
    done
}
trap cleanup EXIT

# A virtual display of our own: Xvfb picks a display number no other server on this machine
# uses and tells it on a pipe. Sets DISPLAY. It runs in a session of its own, so that Ctrl+C on
# the terminal reaches only this script, which then ends the programs on the display before it.
start_xvfb() {
    local fifo
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    started+=($!)
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
}

# The test display: the one given if it answers, or a virtual one, with a window manager, so
# that titles, frames, placement and activation are as a person meets them.
start_test_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    start_xvfb
    say "started Xvfb on $DISPLAY"
    openbox --sm-disable >/dev/null 2>&1 &
    started+=($!)
    local i
    for i in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
        sleep 0.1
    done
    say "started openbox on $DISPLAY"
}

# Qt wants a private runtime folder; one of ours when the session gives none.
runtime_folder() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR="$(mktemp -d)"
        made+=("$XDG_RUNTIME_DIR")
        export XDG_RUNTIME_DIR
    fi
}

# The fuzz targets, each run on a copy of its seeds for VANTREL_FUZZ_SECONDS (60 by default):
# target, seed folder under tests/fuzz/corpus, and the longest input made of them (a little
# more than the largest seed, so that the fuzzer can grow them).
fuzz_runs=(
    "number_rules_fuzz number_rules 4096"
    "xml_stream_fuzz xml_stream 16384"
    "workbook_fuzz workbook_xlsx 32768"
    "workbook_fuzz workbook_ods 32768"
    "workbook_fuzz workbook_xls 16384"
    "workbook_fuzz workbook_flat 49152"
    "zip_fuzz zip 16384"
    "csv_fuzz csv 8192"
    "html_table_fuzz html_table 16384"
)

# Every target runs; the test fails after them when one has found a crash, a leak, an input that
# runs past the time-out or past the memory limit. Reproducers are kept in build/fuzz/found/.
run_fuzzer() {
    if ! command -v clang++ >/dev/null 2>&1; then
        say "clang++ not installed: fuzzer skipped"
        return
    fi
    build fuzz
    local seconds="${VANTREL_FUZZ_SECONDS:-60}"
    local work run target seeds most status found failed=()
    work="$(mktemp -d)"
    made+=("$work")
    for run in "${fuzz_runs[@]}"; do
        read -r target seeds most <<<"$run"
        rm -rf "${work:?}"/*
        mkdir "$work/corpus"
        cp tests/fuzz/corpus/"$seeds"/* "$work/corpus/"
        say "fuzzing $seeds ($target) for $seconds seconds"
        status=0
        # The planner holds to 512 MB; under AddressSanitizer the same work takes more: red
        # zones and shadow beside every block, freed blocks kept a while (a quarantine held
        # small here), and the fuzzer's own corpus and counters, about 100 MB from the start.
        # So the process may grow to 1 GB, and no single block may be larger than 512 MB.
        # The slowest input a correct reader meets here, a million rows read four times,
        # takes about 4 s under the sanitizers: 10 s is a hang. The mutations follow a fixed
        # seed (VANTREL_FUZZ_SEED), so that a failing run can be run again as it was; a
        # longer hunt gives another seed.
        (cd "$work" && TMPDIR="$work" ASAN_OPTIONS=quarantine_size_mb=64 \
            "$here/build/fuzz/tests/fuzz/$target" corpus -max_total_time="$seconds" \
            -seed="${VANTREL_FUZZ_SEED:-1}" \
            -max_len="$most" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
            -artifact_prefix="$work/" -print_final_stats=1 >"$work/log" 2>&1) || status=$?
        found="$(cd "$work" && ls -d crash-* leak-* timeout-* oom-* 2>/dev/null || true)"
        if [ "$status" -ne 0 ] || [ -n "$found" ]; then
            tail -n 40 "$work/log" >&2
            mkdir -p build/fuzz/found/"$seeds"
            for file in $found; do
                cp "$work/$file" build/fuzz/found/"$seeds"/
            done
            say "fuzzing $seeds failed (exit $status): ${found:-no reproducer written}"
            say "kept in build/fuzz/found/$seeds/; build/fuzz/tests/fuzz/$target FILE runs it again"
            failed+=("$seeds")
            continue
        fi
        # The last progress line says the coverage (cov: edges, ft: features), the statistics
        # the executions and the peak memory.
        grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 >&2 || true
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
            "$work/log" >&2 || true
    done
    rm -rf "$work"
    if [ ${#failed[@]} -gt 0 ]; then
        say "fuzzing found faults in: ${failed[*]}"
        exit 1
    fi
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        return 1
    fi
}

# Builds the Debian package from a copy of the source, checks it with lintian, installs it,
# starts the installed program on the test display to see its window appear, and purges it
# again, passing or failing.
package_installed=""
purge_package() {
    if [ -n "$package_installed" ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantrel vantrel-plan \
            >/dev/null
        # The pages man formatted for its cache while the package was checked.
        as_root find /var/cache/man -name 'vantrel*' -delete 2>/dev/null || true
        package_installed=""
    fi
}

test_package() {
    local work
    work="$(mktemp -d)"
    made+=("$work")
    mkdir "$work/vantrel"
    if [ -e .git ] && command -v git >/dev/null 2>&1; then
        # The files git knows of and those not ignored, as they stand in the working tree.
        git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar -c --null -T - | tar -x -C "$work/vantrel"
    else
        # An unpacked archive, or a checkout on a machine without git.
        tar -c --exclude=./build --exclude=./.git . | tar -x -C "$work/vantrel"
    fi
    say "building the Debian package"
    if ! (cd "$work/vantrel" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
        tail -n 40 "$work/build.log" >&2
        say "the Debian package did not build"
        exit 1
    fi
    local deb plan
    deb="$(ls "$work"/vantrel_*.deb)"
    plan="$(ls "$work"/vantrel-plan_*.deb)"
    say "built $(basename "$deb") and $(basename "$plan"); lintian:"
    # Infos are shown and do not fail; an error or a warning does.
    local report status=0
    # (lintian keeps temporary files in TMPDIR: ours, removed with the rest.)
    mkdir "$work/tmp"
    touch "$work/lintian-started"
    report="$(TMPDIR="$work/tmp" lintian --info --fail-on error,warning "$work"/*.deb 2>&1)" ||
        status=$?
    printf '%s\n' "$report" | grep -v 'root privileges' >&2 || say "(nothing to report)"
    if [ "$status" -ne 0 ]; then
        say "lintian found errors or warnings"
        exit 1
    fi

    if ! as_root true 2>/dev/null; then
        say "cannot install packages here (not root, no sudo): installed-package check skipped"
        return
    fi
    package_installed=yes
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "$deb" "$plan" >/dev/null 2> >(grep -v '^debconf:' >&2)
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vantrel --version >/dev/null
    # The planning program needs no display; the sample's last row is an error (status 1).
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vantrel-plan plan/examples/jobs.csv \
        -o "$work/plan.csv" --cards "$work/cards.pdf" 2>/dev/null || [ $? -eq 1 ]
    grep -q '^A-1002,.*,464,4,927,' "$work/plan.csv" && [ -s "$work/cards.pdf" ] ||
        { say "the installed vantrel-plan gave other figures"; exit 1; }
    # The English page where no locale is set, the Chinese one for a reader in zh_CN (whether
    # or not that locale is installed here), each without a warning from man or groff.
    local page reader locale language word
    for page in vantrel vantrel-plan; do
        if [ ! -f "/usr/share/man/man1/$page.1.gz" ]; then
            say "dpkg here leaves manual pages out (path-exclude): man $page not checked"
            continue
        fi
        for reader in "C:C:warping" "C.UTF-8:zh_CN.UTF-8:整经"; do
            IFS=: read -r locale language word <<<"$reader"
            if ! env -u DISPLAY -u WAYLAND_DISPLAY -u LANG -u LANGUAGE LC_ALL="$locale" \
                MANWIDTH=80 man --warnings -L "$language" -P cat "$page" \
                2>"$work/man.err" | grep "$word" >/dev/null || [ -s "$work/man.err" ]; then
                cat "$work/man.err" >&2
                say "man $page for $language shows no page, or warns"
                exit 1
            fi
        done
    done
    /usr/bin/vantrel &
    local pid=$! found=""
    local i
    for i in $(seq 1 150); do
        # Titles read as UTF-8 whatever the locale (xwininfo converts them to the locale's
        # character set, and drops what it cannot show).
        if LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null | grep 'Vantrel正式版' >/dev/null; then
            found=yes
            break
        fi
        sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$found" ]; then
        say "the installed vantrel showed no window"
        exit 1
    fi
    say "the installed vantrel opened its window"
    purge_package
    local left
    left="$(ls /usr/bin/vantrel /usr/bin/vantrel-plan \
        /usr/share/applications/example.orlimo.Vantrel.desktop /usr/share/doc/vantrel \
        /usr/share/doc/vantrel-plan /usr/share/man/man1/vantrel.1.gz \
        /usr/share/man/zh_CN/man1/vantrel.1.gz 2>/dev/null || true)"
    left+="$(find /var/cache/man -name 'vantrel*' 2>/dev/null || true)"
    left+="$(find /tmp -maxdepth 1 -name 'mldbm-elf-*' -newer "$work/lintian-started" \
        2>/dev/null || true)"
    if [ -n "$left" ] || dpkg-query -W vantrel vantrel-plan >/dev/null 2>&1; then
        say "purging the package left: ${left:-its dpkg record}"
        exit 1
    fi
    say "the package purged cleanly"
}

case "${1:-}" in
run)
    install_missing "${run_packages[@]}"
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        # No desktop to show the window on: a virtual display is then part of running it.
        install_missing xvfb
    fi
    build run --target vantrel
    # Ctrl+C, SIGINT or SIGTERM (or the terminal closing) end the script; leaving, it ends the
    # window and then the display.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    runtime_folder
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        start_xvfb
        say "no display here: started the virtual display $DISPLAY (Xvfb) and Vantrel on it;"
        say "nothing shows on this screen (programs given DISPLAY=$DISPLAY see it)"
        say "press Ctrl+C (or send SIGINT or SIGTERM to process $$) to stop both"
    else
        say "starting Vantrel; close its window (or press Ctrl+C here) to stop it"
    fi
    ./build/run/app/vantrel &
    started+=($!)
    status=0
    wait "$!" || status=$?
    exit "$status"
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
    # The test programs run during the build too (test discovery), and Qt wants a runtime
    # folder there.
    runtime_folder
    build dev
    export VANTREL_REQUIRE_OFFICE=1  # the workbook tests need LibreOffice, installed above
    start_test_display
    source "$here/scripts/cups-queue.sh"  # the private print queue for the print tests
    run_fuzzer
    test_package
    # Core and other window-free tests in parallel; window tests one at a time.
    ctest --preset dev -LE ui -j "$jobs"
    ctest --preset dev -L ui
    test_windows
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
