#!/usr/bin/env bash
# The window on a real X server, seen from outside the application: it maps at the size of its
# content, titled exactly "Penvale", with the Install tab in front, and Ctrl+Tab brings the
# Statistics tab with the sample drive's figures (its heatmap's darkest shade, which no other part
# of these screens uses).
# usage: window-on-xvfb.sh PENVALEFLASHER PV-SAMPLE-DRIVE
set -euo pipefail
app=$1 sample=$2
for tool in Xvfb xdotool xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

"$sample" "$work/Penvale" --seed 1 >/dev/null
mkdir -p -m 700 "$work/runtime"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
  XDG_RUNTIME_DIR="$work/runtime" PV_VOLUMES="$work/Penvale" PV_SERVER= \
  "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penvale$' | head -n 1)
[[ -n "$window" ]] || { echo "FAIL: no window titled Penvale"; cat "$work/app.log"; exit 1; }
geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
[[ "$width"x"$height" == 580x560 ]] || { echo "FAIL: window is ${width}x${height}, not 580x560"; exit 1; }
# The title as the window manager reads it, with nothing added by the toolkit.
title=$(xprop -id "$window" _NET_WM_NAME)
[[ "$title" == '_NET_WM_NAME(UTF8_STRING) = "Penvale"' ]] || { echo "FAIL: $title"; exit 1; }

# Pixels of the heatmap's darkest shade inside the window, in a screenshot of the whole display.
darkest() {
  sleep 1 # let the tab lay out and load
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "${width}x${height}+${x}+${y}" +repage \
    -fill black +opaque 'srgb(15,74,133)' -fill white -opaque 'srgb(15,74,133)' \
    -format '%[fx:round(mean*w*h)]' info:
}

install=$(darkest install)
[[ "$install" -eq 0 ]] || { echo "FAIL: the Install tab is not in front ($install heatmap pixels)"; exit 1; }
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+Tab
stats=$(darkest statistics)
[[ "$stats" -gt 50 ]] || { echo "FAIL: Ctrl+Tab did not show the drive's statistics ($stats heatmap pixels)"; exit 1; }
echo "window ${width}x${height}; Install in front; Statistics after Ctrl+Tab with $stats heatmap pixels"
