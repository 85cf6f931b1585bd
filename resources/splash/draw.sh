#!/usr/bin/env bash
# Draws the four splash pictures (102 x 211, 8-bit palette): a film strip with a reel
# and a play mark, in grey and in three colours. Run once; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
draw() { # name light dark
  {
    echo "fill $3 rectangle 30,0 72,210"
    echo "fill black"
    for y in $(seq 4 14 200); do echo "rectangle 33,$y 38,$((y+7)) rectangle 64,$y 69,$((y+7))"; done
    echo "fill $2 circle 51,62 51,30"
    echo "fill black circle 51,62 51,55 circle 51,43 51,37 circle 51,81 51,75 circle 32,62 38,62 circle 70,62 64,62"
    echo "fill $2 polygon 40,112 40,154 74,133"
    echo "fill $2 rectangle 18,178 84,184 rectangle 18,190 84,192"
  } > "/tmp/splash-$1.mvg"
  convert -size 102x211 xc:black -draw "$(cat /tmp/splash-$1.mvg)" "PNG8:CRASH$1.png"
}
draw NORMAL '#b4b4b4' '#505050'
draw BLUE '#5a87ff' '#1b2f80'
draw RED '#ff4a3a' '#7a140c'
draw GREEN '#3fd24f' '#0f5a18'
