#!/usr/bin/env bash
# The headless backup against rsync, each into its own folder in the same run, every figure
# printed beside its target and its peer:
#   first backup: 2,000 files, 400 MB, against rsync -a --fsync (both make every copy durable;
#                 the backup also fingerprints each file as it copies it and reads every copy
#                 back from the disk);
#   unchanged run: 10,000 and 100,000 files already backed up, against rsync -a with nothing to
#                 do; 1,000,000 files (PV_BENCH_MILLION=0 leaves it out) against 12 times the
#                 100,000-file run;
#   --verify:     every copy of 100,000 files read back and proven, beside rsync -a --checksum
#                 over the same tree (which reads both sides), with the cache warm and with the
#                 caches dropped before each side (root only);
#   peak memory:  of the unchanged runs of 100,000 and 1,000,000 files, and of a run whose
#                 manifest holds 250 MiB of valid lines beside one with a small manifest.
# Each time is the median of several runs (PV_BENCH_RUNS, default 9; 3 for the largest), the
# tools taking turns; the ratio is the backup's time over rsync's.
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

# A sample drive with count documents of size bytes each in folders folders, made a folder at a
# time.
make_even_drive() {
    local dir=$1 count=$2 size=$3 folders=$4 i
    [ -f "$dir.done" ] && return
    rm -rf "$dir"
    "$sample" "$dir" --seed 7 >/dev/null
    for ((i = 0; i < folders; i++)); do
        mkdir -p "$dir/Chapters/part-$i"
        head -c $((count / folders * size)) /dev/urandom |
            split -b "$size" -d -a 6 --additional-suffix=.md - "$dir/Chapters/part-$i/scene-"
    done
    touch "$dir.done"
}

now() { date +%s%N; }

# Median of the arguments (nanoseconds), printed in seconds.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}


# Peak memory of one command in KiB.
peak() {
    local out=$work/peak
    /usr/bin/time -f %M -o "$out" "$@" >/dev/null || true
    tail -1 "$out"
}

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

target() {
    local label=$1 figure=$2 target=$3 peer=$4 ok=$5
    printf '%-44s %-26s target %-22s %-30s %s\n' "$label:" "$figure" "$target" "$peer" "$ok"
}

ratio() {
    local label=$1 ours=$2 peer=$3 limit=$4 peername=$5
    awk -v l="$label" -v o="$ours" -v p="$peer" -v t="$limit" -v n="$peername" 'BEGIN {
        r = o / p
        printf "%-44s %-26s target %-22s %-30s %s\n", l ":", sprintf("%.3f s (%.2fx)", o, r),
            sprintf("%.2fx or less", t), sprintf("%s %.3f s", n, p), (r <= t ? "ok" : "MISSED") }'
}

echo "making the sample drives (once; kept in $work)"
make_drive "$work/drive-2000" 2000 $((400 * 1000 * 1000))
make_drive "$work/drive-10000" 10000 $((40 * 1000 * 1000))
make_even_drive "$work/drive-100000" 100000 4000 50
[ "${PV_BENCH_MILLION:-1}" = 1 ] && make_even_drive "$work/drive-1000000" 1000000 100 1000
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

# Unchanged runs: one backup and one rsync to start from, then n runs with nothing to copy.
# Peak memory (KiB) once more, outside the timed runs.
unchanged() {
    local drive=$1 n=$2
    rm -rf "$work/dest-ours" "$work/dest-rsync"
    "$app" --backup-run "$drive" "$work/dest-ours" >/dev/null
    rsync -a "$drive/" "$work/dest-rsync/"
    sync
    same_ours=() same_peer=()
    for ((r = 0; r < n; r++)); do
        t=$(now); "$app" --backup-run "$drive" "$work/dest-ours" >/dev/null; same_ours+=($(($(now) - t)))
        t=$(now); rsync -a "$drive/" "$work/dest-rsync/"; same_peer+=($(($(now) - t)))
    done
    same_rss=$(peak "$app" --backup-run "$drive" "$work/dest-ours")
}

unchanged "$work/drive-10000" "$runs"
same10k_ours=$(median "${same_ours[@]}") same10k_peer=$(median "${same_peer[@]}")

unchanged "$work/drive-100000" "$runs"
same100k_ours=$(median "${same_ours[@]}") same100k_peer=$(median "${same_peer[@]}")
same100k_rss=$same_rss

# --verify over the same 100,000 copies, beside rsync --checksum over the same tree: with the
# cache warm, then with the caches dropped before each side.
verify_ours=() verify_peer=() cold_ours=() cold_peer=()
for ((r = 0; r < runs; r++)); do
    t=$(now); "$app" --backup-run "$work/drive-100000" "$work/dest-ours" --verify >/dev/null; verify_ours+=($(($(now) - t)))
    t=$(now); rsync -a --checksum "$work/drive-100000/" "$work/dest-rsync/"; verify_peer+=($(($(now) - t)))
done
cold=$(( runs < 3 ? runs : 3 ))
if [ "$(id -u)" = 0 ]; then
    for ((r = 0; r < cold; r++)); do
        drop_caches; t=$(now); "$app" --backup-run "$work/drive-100000" "$work/dest-ours" --verify >/dev/null; cold_ours+=($(($(now) - t)))
        drop_caches; t=$(now); rsync -a --checksum "$work/drive-100000/" "$work/dest-rsync/"; cold_peer+=($(($(now) - t)))
    done
fi

# A manifest of 250 MiB of valid lines (entries for copies that are not there, each proven just
# now, so that the run re-checks the drive's own and keeps them) beside the drive's own small one: peak memory of each run.
manifest=$work/dest-ours/Penvale/drive-10000/.penvale-backup
rm -rf "$work/dest-ours"
"$app" --backup-run "$work/drive-10000" "$work/dest-ours" >/dev/null
small_rss=$(peak "$app" --backup-run "$work/drive-10000" "$work/dest-ours")
cp "$manifest" "$work/manifest.small"
awk -v now="$(date +%s)" -v limit=$((250 * 1024 * 1024)) 'BEGIN {
    sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    for (i = 0; bytes < limit; i++) {
        line = sprintf("%s\t4000\t1700000000\t%d\tArchive/shelf-%04d/an-old-chapter-of-some-length-%07d.md", sha, now, i % 1000, i)
        print line; bytes += length(line) + 1 } }' >>"$manifest"
large_bytes=$(stat -c %s "$manifest")
large_rss=$(peak "$app" --backup-run "$work/drive-10000" "$work/dest-ours")
rm -rf "$work/dest-ours" "$work/manifest.small"

if [ "${PV_BENCH_MILLION:-1}" = 1 ]; then
    unchanged "$work/drive-1000000" 3
    same1m_ours=$(median "${same_ours[@]}") same1m_peer=$(median "${same_peer[@]}")
    same1m_rss=$same_rss
fi
rm -rf "$work/dest-ours" "$work/dest-rsync"

echo
ratio "first backup, 2,000 files, 400 MB" "$(median "${first_ours[@]}")" "$(median "${first_peer[@]}")" 0.35 "rsync -a --fsync"
ratio "unchanged run, 10,000 files" "$same10k_ours" "$same10k_peer" 0.5 "rsync -a"
ratio "unchanged run, 100,000 files" "$same100k_ours" "$same100k_peer" 0.5 "rsync -a"
ratio "--verify, 100,000 files, cache warm" "$(median "${verify_ours[@]}")" "$(median "${verify_peer[@]}")" 1.0 "rsync -a --checksum"
if [ ${#cold_ours[@]} -gt 0 ]; then
    ratio "--verify, 100,000 files, caches dropped" "$(median "${cold_ours[@]}")" "$(median "${cold_peer[@]}")" 1.0 "rsync -a --checksum"
else
    target "--verify, 100,000 files, caches dropped" "not measured (needs root)" "1.00x or less" "" "MISSED"
fi
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
target "peak memory, unchanged run, 100,000 files" "$(mib "$same100k_rss")" "under 32 MiB" "" \
    "$([ "$same100k_rss" -lt $((32 * 1024)) ] && echo ok || echo MISSED)"
if [ "${PV_BENCH_MILLION:-1}" = 1 ]; then
    target "peak memory, unchanged run, 1,000,000 files" "$(mib "$same1m_rss")" "under 128 MiB" "" \
        "$([ "$same1m_rss" -lt $((128 * 1024)) ] && echo ok || echo MISSED)"
    awk -v a="$same100k_ours" -v b="$same1m_ours" -v p="$same1m_peer" 'BEGIN {
        g = b / a
        printf "%-44s %-26s target %-22s %-30s %s\n", "unchanged run, 100,000 to 1,000,000 files:",
            sprintf("%.3f s (%.1fx)", b, g), "12x or less", sprintf("rsync -a %.3f s", p), (g <= 12 ? "ok" : "MISSED") }'
fi
awk -v s="$small_rss" -v l="$large_rss" -v b="$large_bytes" 'BEGIN {
    d = (l - s) / 1024
    printf "%-44s %-26s target %-22s %-30s %s\n", sprintf("peak memory, manifest of %.0f MiB:", b / 1048576),
        sprintf("+%.1f MiB", d), "under +64 MiB", sprintf("small manifest %.1f MiB", s / 1024), (d < 64 ? "ok" : "MISSED") }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
