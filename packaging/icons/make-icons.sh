#!/bin/sh
# Draws the hicolor PNG icons from the scalable icon. Run after changing resources/vantrel.svg,
# and commit what it writes (needs rsvg-convert, from librsvg2-bin).
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$here/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        --output "$here/${size}x${size}/example.orlimo.Vantrel.png" "$here/../../resources/vantrel.svg"
done
