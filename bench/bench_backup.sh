#!/usr/bin/env bash
# The headless backup against rsync, each into its own empty folder in the same run:
#   first backup: 2,000 files, 400 MB, against rsync -a --fsync (both make every copy durable;
#                 the backup also fingerprints each file on both sides and reads every copy back
#                 from the disk);
#   unchanged run: 10,000 files already backed up, against rsync -a with nothing to do.
# Each figure is the median of several runs; the ratio is the backup's time over rsync's.
#
# usage: bench_backup.sh PENVALEFLASHER PV-SAMPLE-DRIVE [WORK-DIR]
set -euo pipefail

app=$1
sample=$2
work=${3:-${TMPDIR:-/tmp}/pv-bench-backup}
runs=${PV_BENCH_RUNS:-5}

command -v rsync >/dev/null || { echo "skipped: rsync is missing"; exit 0; }
mkdir -p "$work"

# A sample drive with bulk documents added: count files of about size bytes each in all.
make_drive() {
    local dir=$1 count=$2 size=$3
    [ -f "$dir.done" ] && return
    rm -rf "$dir"
    "$sample" "$dir" --seed 7 >/dev/null
    local have per i folder
    have=$(find "$dir" -type f | wc -l)
    per=$((size / count))
    for ((i = have; i < count; i++)); do
        folder="$dir/Chapters/part-$((i % 50))"
        [ -d "$folder" ] || mkdir -p "$folder"
        # sizes from half to one and a half times the mean
        head -c $((per / 2 + (i * 7919) % (per + 1))) /dev/urandom >"$folder/scene-$i.md"
    done
    touch "$dir.done"
}

now() { date +%s%N; }

# Median of the arguments (nanoseconds), printed in seconds.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}

report() {
    local label=$1 ours=$2 peer=$3 target=$4
    awk -v l="$label" -v o="$ours" -v p="$peer" -v t="$target" 'BEGIN {
        r = o / p
        printf "%-34s backup %7.3f s   rsync %7.3f s   ratio %.2f (target %.2f or less) %s\n",
               l ":", o, p, r, t, (r <= t ? "ok" : "MISSED") }'
}

echo "making the sample drives (once; kept in $work)"
make_drive "$work/drive-2000" 2000 $((400 * 1000 * 1000))
make_drive "$work/drive-10000" 10000 $((40 * 1000 * 1000))
sync

# First backup: both start from an empty folder; the folders are removed and the disk settled
# between runs, and the two tools take turns.
first_ours=() first_peer=()
for ((r = 0; r < runs; r++)); do
    rm -rf "$work/dest-ours" "$work/dest-rsync"; sync
    t=$(now); "$app" --backup-run "$work/drive-2000" "$work/dest-ours" >/dev/null; first_ours+=($(($(now) - t)))
    sync
    t=$(now); rsync -a --fsync "$work/drive-2000/" "$work/dest-rsync/"; first_peer+=($(($(now) - t)))
    sync
done

# Unchanged run: one backup and one rsync to start from, then runs with nothing to copy.
rm -rf "$work/dest-ours" "$work/dest-rsync"
"$app" --backup-run "$work/drive-10000" "$work/dest-ours" >/dev/null
rsync -a "$work/drive-10000/" "$work/dest-rsync/"
sync
same_ours=() same_peer=()
for ((r = 0; r < runs; r++)); do
    t=$(now); "$app" --backup-run "$work/drive-10000" "$work/dest-ours" >/dev/null; same_ours+=($(($(now) - t)))
    t=$(now); rsync -a "$work/drive-10000/" "$work/dest-rsync/"; same_peer+=($(($(now) - t)))
done
rm -rf "$work/dest-ours" "$work/dest-rsync"

report "first backup, 2,000 files, 400 MB" "$(median "${first_ours[@]}")" "$(median "${first_peer[@]}")" 1.5
report "unchanged run, 10,000 files" "$(median "${same_ours[@]}")" "$(median "${same_peer[@]}")" 1.0
