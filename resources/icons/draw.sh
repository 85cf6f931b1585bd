#!/usr/bin/env bash
# Draws the list and folder pictures at 32 x 32 and 16 x 16: a demo file (a film frame
# with a play mark), a demo inside a pak (the frame on a brown crate), a closed and an
# open folder, the ROOT folder (a folder with a house mark), the search results' and
# duplicates' pseudo-folder (a folder with a magnifying glass), and the two drag pictures
# (one row, several rows). Run once; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
big() { convert -size 32x32 xc:none -draw "$2" "PNG32:$1.png"; }
small() { convert "$1.png" -filter Lanczos -resize 16x16 "PNG32:$1_16.png"; }
FILM="fill #2e3440 stroke #1b1f27 roundrectangle 5,3 26,28 2,2 fill #f5f5f5 stroke none rectangle 7,5 8,6 rectangle 7,9 8,10 rectangle 7,13 8,14 rectangle 7,17 8,18 rectangle 7,21 8,22 rectangle 7,25 8,26 rectangle 23,5 24,6 rectangle 23,9 24,10 rectangle 23,13 24,14 rectangle 23,17 24,18 rectangle 23,21 24,22 rectangle 23,25 24,26"
big demo "$FILM fill #ff7a1a polygon 12,10 12,22 21,16"
big pakdemo "fill #b07a3a stroke #5e3b14 rectangle 1,14 30,30 line 1,22 30,22 line 10,14 10,30 line 21,14 21,30 fill #2e3440 stroke #1b1f27 roundrectangle 8,1 24,18 2,2 fill #ffd21a stroke none polygon 13,5 13,15 20,10"
FOLDER="fill #d9a520 stroke #8a6508 polygon 2,8 12,8 14,11 29,11 29,27 2,27"
big folder_closed "$FOLDER fill #f3c84b stroke #8a6508 rectangle 2,13 29,27"
big folder_open "$FOLDER fill #fff2b0 stroke #8a6508 rectangle 5,9 26,20 fill #f3c84b polygon 2,27 6,15 31,15 27,27"
big folder_root "$FOLDER fill #f3c84b stroke #8a6508 rectangle 2,13 29,27 fill #c0392b stroke #6e1d15 polygon 9,20 16,14 23,20 fill #ffffff stroke #6e1d15 rectangle 11,20 21,26 fill #6e1d15 stroke none rectangle 15,22 17,26"
big folder_search "$FOLDER fill #f3c84b stroke #8a6508 rectangle 2,13 29,27 fill none stroke #1b1f27 stroke-width 2 circle 14,19 14,14 stroke-width 3 line 18,23 24,28"
big drag_single "fill #ffffff stroke #1b1f27 rectangle 6,8 27,22 fill #2e3440 stroke none rectangle 8,10 14,20 fill #ff7a1a polygon 10,12 10,18 13,15 fill #1b1f27 rectangle 16,13 25,14 rectangle 16,17 23,18"
big drag_multi "fill #ffffff stroke #1b1f27 rectangle 10,2 30,14 rectangle 6,8 26,20 rectangle 2,14 22,28 fill #2e3440 stroke none rectangle 4,16 10,26 fill #ff7a1a polygon 6,18 6,24 9,21 fill #1b1f27 rectangle 12,19 20,20 rectangle 12,23 19,24"
for n in demo pakdemo folder_closed folder_open folder_root folder_search; do small $n; done
