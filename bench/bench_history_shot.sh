#!/usr/bin/env bash
# The History tab of a document with a long history, rendered by the screenshot mode, beside the
# same sample drive whose documents keep their six to ten versions. Every document of the long
# drive has its log grown to 300,000 versions (just under the 4 MiB the history reads): short
# lines of an id and empty fields, then the real versions, newest last as the deck writes them,
# so the tab shows the newest version's text. Each figure is the median of several runs (PV_BENCH_RUNS, default
# 5), the two drives taking turns; the target is the long one within 2 s of the short one.
#
# usage: bench_history_shot.sh PENVALEFLASHER PV-SAMPLE-DRIVE [WORK-DIR]
set -euo pipefail

app=$1
sample=$2
work=${3:-${TMPDIR:-/tmp}/pv-bench-history-shot}
runs=${PV_BENCH_RUNS:-5}
versions=300000
cap=$((4 * 1024 * 1024))

mkdir -p "$work"
rm -rf "$work/short" "$work/long"
"$sample" "$work/short" --seed 5 >/dev/null
cp -a "$work/short" "$work/long"

for log in "$work"/long/.pvv/*/history.log; do
    real=$(grep -c '^[0-9]' "$log")
    {
        head -n 1 "$log"
        # ids after the real ones, each line an id and seven empty fields
        seq $((real + 1)) "$versions" | sed 's/$/\t\t\t\t\t\t\t/'
        grep '^[0-9]' "$log"
    } >"$log.new"
    mv "$log.new" "$log"
    size=$(stat -c %s "$log")
    [ "$size" -le "$cap" ] || { echo "the long log is $size bytes, over the cap" >&2; exit 1; }
done

now() { date +%s%N; }

median() {
    printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}

# One screenshot of the History tab of the drive, in a scratch home, without a display.
shot() {
    local drive=$1 out=$work/out
    rm -rf "$out"
    mkdir -p "$work/home/runtime" && chmod 700 "$work/home/runtime"
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
        XDG_RUNTIME_DIR="$work/home/runtime" \
        PV_VOLUMES= PV_SERVER= "$app" --shot "$out" --drive "$drive" mac-history >/dev/null
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
short=() long=()
for ((i = 0; i < runs; i++)); do
    t0=$(now); shot "$work/short"; t1=$(now); shot "$work/long"; t2=$(now)
    short+=($((t1 - t0))) long+=($((t2 - t1)))
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

s=$(median "${short[@]}")
l=$(median "${long[@]}")
awk -v s="$s" -v l="$l" -v n="$versions" -v runs="$runs" 'BEGIN {
    printf "--shot mac-history, median of %d\n", runs
    printf "  %-28s %7.3f s\n", "the sample drive (6 to 10):", s
    printf "  %-28s %7.3f s\n", sprintf("%d versions:", n), l
    d = l - s
    printf "  %-28s %7.3f s (target 2 s or less) %s\n", "difference:", d, (d <= 2 ? "ok" : "MISSED") }'
