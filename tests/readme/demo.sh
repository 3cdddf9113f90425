#!/usr/bin/env bash
# Runs scripts/run as the README tells a new user to, on a fresh clone of the committed tree
# driving this build (PV_RUN_BUILD). Without a display: the screenshots and the two backups.
# With one (Xvfb), as root: the window opens with Penvale's icon, a person installs onto the demo
# USB drive with the keyboard alone, the drive then holds the image, and Ctrl+C takes the drive
# and the demo's processes away. Not as root, the demo says how to get the drive.
#
#   demo.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
cleanup() {
  [[ -n "${run_pid:-}" ]] && kill -INT "$run_pid" 2>/dev/null && wait "$run_pid"
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
git clone --quiet "$source_dir" "$work/clone" || exit 1
cd "$work/clone"
mkdir -p -m 700 "$work/home" "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime PV_RUN_BUILD=$build_dir
unset PV_DISKUTIL PV_ELEVATE PV_RESOURCES PV_SERVER PV_UPDATE_PUBKEY PV_VERSION

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
demo=$work/clone/build/demo

echo "== without a display"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 bash scripts/run 2>&1)
status=$?
echo "$out"
[[ $status == 0 ]] || fail "scripts/run without a display ended with $status"
shots=$(ls "$demo/shots"/*.png 2>/dev/null | wc -l)
[[ $shots == 6 ]] || fail "$shots screenshots instead of six"
grep -q "^Copied 1 file " <<<"$out" || fail "the second backup did not copy the one changed file"
[[ -z $(git status --porcelain --ignored=no) ]] || fail "the run left files git would commit"

for tool in Xvfb xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "no $tool: the window is not tried"; exit $((failures > 0)); }
done

echo "== on a display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# Job control gives the run a process group of its own that takes Ctrl+C as a terminal's would.
set -m
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb bash scripts/run >"$work/run.log" 2>&1 &
run_pid=$!
set +m
for _ in $(seq 600); do
  grep -q "^Update: " "$work/run.log" || ! kill -0 "$run_pid" 2>/dev/null && break
  sleep 0.5
done
cat "$work/run.log"
grep -q "^Account:  sign in as .* with the password " "$work/run.log" || fail "no account hint"
window=$(xdotool search --onlyvisible --name '^Penvale$' | head -n 1)
[[ -n "$window" ]] || { fail "no window titled Penvale"; exit 1; }
# Qt may map more than one window of that name for a moment: one of them carries the icon.
has_icon() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Penvale$'); do
    xprop -id "$w" _NET_WM_ICON | grep -q 'Icon (' && return 0
  done
  return 1
}
for _ in $(seq 40); do has_icon && break; sleep 0.25; done
has_icon || {
  for w in $(xdotool search --name '^Penvale$'); do xprop -id "$w" WM_CLASS _NET_WM_ICON | head -3; done
  fail "the window has no icon"
}
# The update banner above the tabs makes the window taller than the tabs' 560 pixels.
height() { xwininfo -id "$window" | awk '/Height:/ { print $2 }'; }
for _ in $(seq 20); do (($(height) > 560)) && break; sleep 0.5; done
(($(height) > 560)) || fail "the window offers no update"

# A dialog's window, once it is shown (the window system may add the application's name).
dialog() { timeout "$2" xdotool search --sync --onlyvisible --name "^$1( — Penvale)?\$" | head -n 1; }

if [[ $(id -u) != 0 ]]; then
  grep -q "^Install:  .*sudo scripts/run" "$work/run.log" || fail "the demo did not say how to get a drive"
elif ! losetup --find >/dev/null 2>&1; then
  echo "no loop device here: the install is not tried"
elif ! loop=$(grep -o -m 1 '/dev/loop[0-9]*' "$work/run.log"); then
  fail "no demo USB drive was offered"
else
  # The window opens with the drive picker in focus, where Return means the tab's Install. The
  # confirmation answers Cancel to Return, so the person moves to Erase & Flash first.
  xdotool windowfocus --sync "$window" key Return
  if [[ -z $(dialog "Confirm erase" 20) ]]; then
    fail "Install did not ask to confirm"
  else
    xdotool key Tab Return
    if [[ -z $(dialog Finished 120) ]]; then
      fail "the write did not finish"
    else
      image=$build_dir/resources/images/uefi_fat32.img.gz
      gunzip -c "$image" | cmp -s -n "$(cat "$image.size")" - "$loop" ||
        fail "$loop does not hold the UEFI FAT32 image"
      xdotool key Return
    fi
  fi
fi

kill -INT "$run_pid"
wait "$run_pid"
run_pid=
if [[ -n "${loop:-}" ]]; then
  losetup --list --noheadings --output BACK-FILE "$loop" 2>/dev/null | grep -q "$demo" &&
    fail "$loop is still attached after Ctrl+C"
fi
pgrep -f "$demo|$build_dir/PenvaleFlasher/PenvaleFlasher" >/dev/null &&
  fail "the demo's server or window outlived Ctrl+C"
[[ -z $(git status --porcelain --ignored=no) ]] || fail "the run left files git would commit"

[[ $failures == 0 ]] && echo "scripts/run works as the README says"
[[ $failures == 0 ]]
