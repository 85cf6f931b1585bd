#!/usr/bin/env bash
# Makes the program's hicolor PNGs (16 to 256 px) from reelcaster.svg with rsvg-convert
# (librsvg2-bin). Run after changing the drawing; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" reelcaster.svg -o "reelcaster-$size.png"
done
