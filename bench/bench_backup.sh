#!/usr/bin/env bash
# The headless backup against rsync, each into its own empty folder in the same run:
#   first backup: 2,000 files, 400 MB, against rsync -a --fsync (both make every copy durable;
#                 the backup also fingerprints each file on both sides and reads every copy back
#                 from the disk);
#   unchanged run: 10,000 and 100,000 files already backed up, against rsync -a with nothing to
#                 do, and how the time grows from one to the other;
#   --verify:     every copy of 10,000 files read back and proven, beside rsync -a --checksum
#                 over the same tree (which reads both sides, from the cache where it can);
#   peak memory:  of the first and the unchanged backup of 100,000 files.
# Each figure is the median of several runs (PV_BENCH_RUNS, default 9), the tools taking turns; the ratio is the backup's
# time over rsync's.
#
# usage: bench_backup.sh PENVALEFLASHER PV-SAMPLE-DRIVE [WORK-DIR]
set -euo pipefail

app=$1
sample=$2
work=${3:-${TMPDIR:-/tmp}/pv-bench-backup}
# Nine: an unchanged run of 10,000 files takes tens of milliseconds, and a median of five moved
# its ratio by a few hundredths from one run of this script to the next.
runs=${PV_BENCH_RUNS:-9}

command -v rsync >/dev/null || { echo "skipped: rsync is missing"; exit 0; }
mkdir -p "$work"

# A sample drive with bulk documents added: count files of about size bytes in all.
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

# A sample drive with count documents of about 4 KB in 50 folders, made a folder at a time.
make_large_drive() {
    local dir=$1 count=$2 i
    [ -f "$dir.done" ] && return
    rm -rf "$dir"
    "$sample" "$dir" --seed 7 >/dev/null
    for ((i = 0; i < 50; i++)); do
        mkdir -p "$dir/Chapters/part-$i"
        head -c $((count / 50 * 4000)) /dev/urandom |
            split -b 4000 -d -a 6 --additional-suffix=.md - "$dir/Chapters/part-$i/scene-"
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
        printf "%-34s backup %7.3f s   rsync %7.3f s   ratio %.2f", l ":", o, p, r
        if (t > 0) printf " (target %.2f or less) %s", t, (r <= t ? "ok" : "MISSED")
        printf "\n" }'
}

echo "making the sample drives (once; kept in $work)"
make_drive "$work/drive-2000" 2000 $((400 * 1000 * 1000))
make_drive "$work/drive-10000" 10000 $((40 * 1000 * 1000))
make_large_drive "$work/drive-100000" 100000
sync
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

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

# Unchanged runs: one backup and one rsync to start from, then runs with nothing to copy. The
# first backup of 100,000 files gives its peak memory (KiB).
unchanged() {
    local drive=$1 rss_file=$2
    rm -rf "$work/dest-ours" "$work/dest-rsync"
    /usr/bin/time -f %M -o "$rss_file" "$app" --backup-run "$drive" "$work/dest-ours" >/dev/null
    rsync -a "$drive/" "$work/dest-rsync/"
    sync
    same_ours=() same_peer=()
    for ((r = 0; r < runs; r++)); do
        t=$(now); "$app" --backup-run "$drive" "$work/dest-ours" >/dev/null; same_ours+=($(($(now) - t)))
        t=$(now); rsync -a "$drive/" "$work/dest-rsync/"; same_peer+=($(($(now) - t)))
    done
    # Peak memory once more, outside the timed runs: the measuring process is not in the times.
    /usr/bin/time -f %M -o "$rss_file.same" "$app" --backup-run "$drive" "$work/dest-ours" >/dev/null
}

unchanged "$work/drive-10000" "$work/rss-10000"
same10k_ours=$(median "${same_ours[@]}") same10k_peer=$(median "${same_peer[@]}")

# --verify over the same 10,000 files, beside rsync --checksum over the same tree.
verify_ours=() verify_peer=()
for ((r = 0; r < runs; r++)); do
    t=$(now); "$app" --backup-run "$work/drive-10000" "$work/dest-ours" --verify >/dev/null; verify_ours+=($(($(now) - t)))
    t=$(now); rsync -a --checksum "$work/drive-10000/" "$work/dest-rsync/"; verify_peer+=($(($(now) - t)))
done

unchanged "$work/drive-100000" "$work/rss-100000"
same100k_ours=$(median "${same_ours[@]}") same100k_peer=$(median "${same_peer[@]}")
rm -rf "$work/dest-ours" "$work/dest-rsync"

report "first backup, 2,000 files, 400 MB" "$(median "${first_ours[@]}")" "$(median "${first_peer[@]}")" 0.5
report "unchanged run, 10,000 files" "$same10k_ours" "$same10k_peer" 0.5
report "unchanged run, 100,000 files" "$same100k_ours" "$same100k_peer" 0.5
awk -v a="$same10k_ours" -v b="$same100k_ours" 'BEGIN {
    g = b / a
    printf "%-34s %.1fx the time for 10x the files (%s)\n", "unchanged run, 10k to 100k:", g, (g <= 10.5 ? "linear or better" : "worse than linear") }'
report "--verify, 10,000 files" "$(median "${verify_ours[@]}")" "$(median "${verify_peer[@]}")" 0
awk -v f="$(cat "$work/rss-100000")" -v u="$(cat "$work/rss-100000.same")" 'BEGIN {
    printf "%-34s first %.1f MiB, unchanged %.1f MiB (target under 128) %s\n", "peak memory, 100,000 files:", f / 1024, u / 1024, (f < 131072 && u < 131072 ? "ok" : "MISSED") }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
