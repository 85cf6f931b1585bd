#!/usr/bin/env bash
# Draws the remote console's five speed pictures at 16 x 16, each in two states: normal
# (yellow) and disabled (grey). Decrease (a minus), Increase (a plus), Slow Motion (a play
# mark before a bar), Normal Speed (a play mark), Fast Forward (two play marks).
# Run once; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
pic() { # name shapes
  convert -size 16x16 xc:none -draw "fill #ffd21a stroke #5c4a00 $2" "PNG32:$1.png"
  convert -size 16x16 xc:none -draw "fill #b4b4b4 stroke #6e6e6e $2" "PNG32:$1_disabled.png"
}
pic decrease "rectangle 2,6 13,9"
pic increase "polygon 6,2 9,2 9,6 13,6 13,9 9,9 9,13 6,13 6,9 2,9 2,6 6,6"
pic slow "polygon 2,2 2,13 9,8 rectangle 11,2 13,13"
pic normal "polygon 4,1 4,14 12,8"
pic fast "polygon 1,2 1,13 7,8 polygon 8,2 8,13 14,8"
