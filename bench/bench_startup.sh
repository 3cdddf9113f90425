#!/usr/bin/env bash
# How quickly the program starts, each figure beside its floor measured in the same run:
#   window:   exec to the first frame of the window on an X server of its own (Xvfb), and the
#             peak memory by then, beside a minimal Qt window with the same six tabs; "painted"
#             is the X server's account of the first drawing into the window, for both alike;
#   --shot:   the six screenshots of a sample drive (no display), beside a program that shows
#             and grabs the same six tabs at once, with no waiting;
#   headless: --backup-check and --version, beside rsync --version.
# Each figure is the median of several runs (PV_BENCH_RUNS, default 21; three times as many for
# the headless start), the program and its floor taking turns; the ratio is the program's median
# over the floor's.
#
# usage: bench_startup.sh PENVALEFLASHER PROBE WINDOW-FLOOR GRABS-FLOOR PV-SAMPLE-DRIVE [WORK-DIR]
set -euo pipefail

app=$1 probe=$2 window_floor=$3 grabs_floor=$4 sample=$5
work=${6:-${TMPDIR:-/tmp}/pv-bench-startup}
runs=${PV_BENCH_RUNS:-21}

command -v rsync >/dev/null || { echo "skipped: rsync is missing"; exit 0; }

rm -rf "$work"
mkdir -p "$work/runtime" "$work/dest"
chmod 700 "$work/runtime"
"$sample" "$work/Penvale" --seed 1 >/dev/null
# A world of its own: no server, settings and caches in the work folder, the sample drive the
# only one mounted.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime PV_SERVER= PV_VOLUMES=$work/Penvale
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$app" --backup-run "$work/Penvale" "$work/dest" >/dev/null

# Median of a column of numbers.
median() {
    sort -n | awk '{ a[NR] = $1 } END { printf "%.6f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# compare LABEL TARGET UNIT-OF-FIGURES PROBE-OPTIONS -- OURS... -- FLOOR...: runs both in turns
# and prints the medians (seconds, and peak MiB when asked), the ratios and the verdict.
compare() {
    local label=$1 target=$2 memory=$3
    shift 3
    local options=() ours=() floor=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    floor=("$@")
    : >"$work/ours" && : >"$work/floor"
    "$probe" "${options[@]}" "${ours[@]}" >/dev/null # warm the caches
    "$probe" "${options[@]}" "${floor[@]}" >/dev/null
    for ((r = 0; r < runs; r++)); do
        "$probe" "${options[@]}" "${ours[@]}" >>"$work/ours"
        "$probe" "${options[@]}" "${floor[@]}" >>"$work/floor"
    done
    local ot ft om fm
    ot=$(cut -d' ' -f1 "$work/ours" | median) ft=$(cut -d' ' -f1 "$work/floor" | median)
    om=$(cut -d' ' -f2 "$work/ours" | median) fm=$(cut -d' ' -f2 "$work/floor" | median)
    awk -v l="$label" -v ot="$ot" -v ft="$ft" -v om="$om" -v fm="$fm" -v t="$target" \
        -v memory="$memory" 'BEGIN {
        rt = ot / ft; rm = om / fm
        printf "%-30s %7.3f s  floor %7.3f s  ratio %.2f", l ":", ot, ft, rt
        ok = rt <= t
        if (memory) {
            printf ";  peak %5.1f MiB  floor %5.1f MiB  ratio %.2f", om / 1024, fm / 1024, rm
            ok = ok && rm <= t
        } else
            printf ";  peak %5.1f MiB  floor %5.1f MiB", om / 1024, fm / 1024
        printf "  (target %.1f or less) %s\n", t, ok ? "ok" : "MISSED" }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# An X server of the step's own, on a display number picked at random: several servers started
# at once elsewhere on a shared machine may all take the lowest free number. Tried until one
# answers and is ours.
start_x() {
    for _ in 1 2 3 4 5; do
        display=:$((RANDOM % 900 + 100))
        [ -e "/tmp/.X11-unix/X${display#:}" ] && continue
        # -noreset: a server that resets whenever its last client leaves refuses the next
        # program for a moment.
        Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
        x_pid=$!
        # A loaded machine takes a while to start it.
        for _ in $(seq 300); do
            kill -0 $x_pid 2>/dev/null || break
            xdpyinfo -display "$display" >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        kill $x_pid 2>/dev/null || true
    done
    return 1
}

if command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null; then
    start_x || { echo "window: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    trap 'kill $x_pid 2>/dev/null || true' EXIT
    DISPLAY=$display QT_QPA_PLATFORM=xcb compare "window, exec to painted" 1.2 1 \
        --painted -- "$app" -- "$window_floor"
    kill $x_pid
    trap - EXIT
else
    echo "window: skipped, Xvfb or xdpyinfo is missing"
fi

(
    unset DISPLAY
    compare "--shot, six tabs" 2 0 -- "$app" --shot "$work/shots" --drive "$work/Penvale" -- \
        "$grabs_floor" "$work/grabs" "$work/Penvale"
)
# A few milliseconds each, so three times the runs.
runs=$((runs * 3)) compare "--backup-check" 1.5 0 -- "$app" --backup-check "$work/dest" -- \
    rsync --version
runs=$((runs * 3)) compare "--version" 1.5 0 -- "$app" --version -- rsync --version
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
