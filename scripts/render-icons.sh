#!/usr/bin/env bash
# Renders the PNG sizes of the program's icons from their drawings into the
# icon theme tree under data/icons/hicolor/ (installed as it stands):
#   apps/org.sorvane.Voravovi             the program (window, menus, tray)
#   status/org.sorvane.Voravovi-new-mail  the tray icon when new mail came
# The sizes up to 24 pixels come from the drawings in data/icons/small/,
# made with thicker lines for few pixels; the others from the scalable ones.
# Needs rsvg-convert (Debian package librsvg2-bin). Run it after changing a
# drawing and commit the PNGs with it.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../data/icons"

small_sizes=(16 22 24)
large_sizes=(32 48 64 128 256)

render() {  # render <context> <name>
  local context=$1 name=$2 size
  for size in "${small_sizes[@]}" "${large_sizes[@]}"; do
    local source="hicolor/scalable/$context/$name.svg"
    if [[ " ${small_sizes[*]} " == *" $size "* ]]; then source="small/$name.svg"; fi
    mkdir -p "hicolor/${size}x${size}/$context"
    rsvg-convert -w "$size" -h "$size" "$source" -o "hicolor/${size}x${size}/$context/$name.png"
  done
}

render apps org.sorvane.Voravovi
render status org.sorvane.Voravovi-new-mail
