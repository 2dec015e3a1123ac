#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vantrel, then builds and starts it (run) or builds it and runs
# every test (test). Installs only the Debian packages that are missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# Build, test and run time packages, one list for both modes so they cannot drift apart.
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    fonts-noto-cjk
    libfontconfig-dev libxcb1-dev libxcb-damage0-dev libcups2-dev
    xvfb xauth x11-utils openbox qt6-wayland xdg-utils desktop-file-utils appstream dpkg-dev file
    cups cups-client printer-driver-cups-pdf poppler-utils
)

say() { printf 'vantrel: %s\n' "$*" >&2; }

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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
    cmake --build --preset "$1" -j "$jobs"
}

# Processes this script started, ended on exit by their ids, and files it made.
started=()
made=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for path in "${made[@]}"; do
        rm -rf "$path"
    done
}
trap cleanup EXIT

start_xvfb() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    local fifo
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    started+=($!)
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
    say "started Xvfb on $DISPLAY"
    # A window manager, so that titles, frames, placement and activation are as a person
    # meets them.
    openbox --sm-disable >/dev/null 2>&1 &
    started+=($!)
    local i
    for i in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    say "started openbox on $DISPLAY"
}

run_fuzzer() {
    if ! command -v clang++ >/dev/null 2>&1; then
        say "clang++ not installed: fuzzer skipped"
        return
    fi
    build fuzz
    local corpus
    corpus="$(mktemp -d)"
    cp tests/fuzz/corpus/* "$corpus/"
    say "fuzzing the number rules for ${VANTREL_FUZZ_SECONDS:-60} seconds"
    ./build/fuzz/tests/fuzz/number_rules_fuzz "$corpus" -max_total_time="${VANTREL_FUZZ_SECONDS:-60}" \
        -max_len=4096 -print_final_stats=1 2>&1 | tail -n 12
    rm -rf "$corpus"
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

# Builds the Debian package, installs it, and starts the installed program on the test
# display to see its window appear.
test_package() {
    build release
    (cd build/release && cpack -G DEB >/dev/null)
    local deb
    deb="$(ls "$here"/build/release/vantrel_*.deb | head -n 1)"
    say "built $(basename "$deb")"
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null; then
        say "cannot install packages here (not root, no sudo): installed-package check skipped"
        return
    fi
    /usr/bin/vantrel &
    local pid=$! found=""
    local i
    for i in $(seq 1 100); do
        if xwininfo -root -tree 2>/dev/null | grep -q 'Vantrel正式版'; then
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
}

case "${1:-}" in
run)
    install_missing
    build release
    exec ./build/release/app/vantrel
    ;;
test)
    install_missing
    # The test programs run during the build too (test discovery): a private runtime folder
    # for Qt, which wants one.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR="$(mktemp -d)"
        made+=("$XDG_RUNTIME_DIR")
        export XDG_RUNTIME_DIR
    fi
    build dev
    start_xvfb
    source "$here/scripts/cups-queue.sh"  # the private print queue for the print tests
    run_fuzzer
    test_package
    # Core and other window-free tests in parallel; window tests one at a time.
    ctest --preset dev -LE ui -j "$jobs"
    ctest --preset dev -L ui
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
