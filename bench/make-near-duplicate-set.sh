#!/usr/bin/env bash
# Writes the picture set vellomar_bench_near measures: the photographs that Debian's wallpaper
# packages install, each with 14 edited copies and two pictures of it on a white surround with a
# slight crop each, low-contrast pictures (pale scanned pages, dusk, fog), different scanned pages
# of print with rescans of a few, pages scanned again a few pixels moved, text pages on a grey
# ground each scanned again smaller and brighter, and flat graphics (coloured discs with labels,
# on white and cut out on transparency, some filling their square) with a smaller copy each.
# Nothing of it is kept in the repository.
# bench/install-near-peers.sh installs findimagedupes, which the benchmark measures beside.
#
#   bench/make-near-duplicate-set.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
"$(dirname "$0")/../scripts/install-packages.sh" mate-backgrounds ukui-wallpapers
photos=(
  /usr/share/backgrounds/mate/nature/*.jpg
  /usr/share/backgrounds/mate/abstract/Elephants.jpg
  /usr/share/backgrounds/calla.png
  /usr/share/backgrounds/goldfish.png
  /usr/share/backgrounds/the-mouse.jpg
)
rm -rf "$out"
mkdir -p "$out"
"$build/bench/vellomar_bench_near" --make-set "$out" "${photos[@]}"
