#!/usr/bin/env bash
# The window on a Wayland compositor (a headless weston), seen from the compositor's side: its
# surface is a top-level window titled "Penvale" whose app id is the desktop entry's, and it
# maps within 5 seconds.
# usage: window-on-weston.sh PENVALEFLASHER PV-SAMPLE-DRIVE
set -euo pipefail
app=$1 sample=$2
for tool in weston weston-debug; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
[[ -n $(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null) ]] ||
  { echo "skipped: Qt's Wayland platform (qt6-wayland) is missing"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "${weston_pid:-}" ]] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-pv
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --debug --width=1024 \
  --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 50); do [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] && break; sleep 0.1; done
[[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] || { echo "skipped: weston did not start"; cat "$work/weston.log"; exit 77; }

"$sample" "$work/Penvale" --seed 1 >/dev/null
started=$(date +%s%N)
env -u DISPLAY QT_QPA_PLATFORM=wayland HOME="$work" XDG_CONFIG_HOME="$work/config" \
  PV_VOLUMES="$work/Penvale" PV_SERVER= "$app" >"$work/app.log" 2>&1 &
app_pid=$!

# "top-level window 'TITLE' of APP_ID" in the compositor's scene graph.
toplevel=
while (( $(date +%s%N) - started < 5000000000 )); do
  toplevel=$(timeout 2 weston-debug scene-graph 2>/dev/null | grep -o "top-level window '.*' of [^,]*" || true)
  [[ -n "$toplevel" ]] && break
  sleep 0.1
done
[[ -n "$toplevel" ]] || { echo "FAIL: no top-level window within 5 s"; cat "$work/app.log"; exit 1; }
expected="top-level window 'Penvale' of org.penvale.flasher"
[[ "$toplevel" == "$expected" ]] || { echo "FAIL: $toplevel, not $expected"; exit 1; }
echo "ok: $toplevel, after $(( ($(date +%s%N) - started) / 1000000 )) ms"
