#!/usr/bin/env bash
# pv-writer against the shell pipelines people use to write an image: gzip -dc | dd and
# igzip -dc | dd, each onto the same loop device in the same run. The image is 1 GiB of mixed
# random, text and zero blocks, compressed with gzip -6. pv-writer's time includes its read-back
# verification; the pipelines verify nothing. Needs root (loop devices); prints why otherwise.
#
# usage: bench_writer.sh PV-WRITER [WORK-DIR]
set -euo pipefail

writer=$1
work=${2:-${TMPDIR:-/tmp}/pv-bench-writer}
runs=3

if [ "$(id -u)" -ne 0 ] || ! command -v losetup >/dev/null; then
    echo "skipped: needs root and losetup for a loop device"
    exit 0
fi
for tool in gzip igzip dd; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 0; }
done
mkdir -p "$work"

image=$work/sample.img.gz
if [ ! -s "$image" ]; then
    echo "making the 1 GiB sample image (once; kept in $work)"
    # Words in a pseudo-random order: text that compresses about as well as prose does.
    awk 'BEGIN { srand(7); split("the of and a to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other about out many then them these so some her would make like him into time has look two more write go see number no way could people my than first water been call who oil its now find long down day did get come made may part", w, " ");
                 n = length(w); s = 0;
                 while (s < 24 * 1048576) { line = ""; for (i = 0; i < 12; i++) line = line w[int(rand() * n) + 1] " "; print line; s += length(line) + 1 } }' >"$work/text"
    truncate -s $((24 << 20)) "$work/text"
    raw=$work/sample.img
    : >"$raw"
    for _ in $(seq 16); do
        head -c $((24 << 20)) /dev/urandom >>"$raw"
        cat "$work/text" >>"$raw"
        head -c $((16 << 20)) /dev/zero >>"$raw"
    done
    gzip -6 -n -c "$raw" >"$image.part"
    stat -c %s "$raw" >"$image.size"
    mv "$image.part" "$image"
    rm -f "$raw" "$work/text"
fi
size=$(cat "$image.size")

# The loop device's backing file lives in memory when it can, so the drive is never the limit.
backing_dir=$work
[ -d /dev/shm ] && [ "$(df --output=avail -B1 /dev/shm | tail -1)" -gt $((2 * size)) ] &&
    backing_dir=/dev/shm
backing=$(mktemp "$backing_dir/pv-bench-disk.XXXXXX")
truncate -s $(((size + (64 << 20)) / 4096 * 4096)) "$backing"
device=$(losetup --find --show "$backing")
cleanup() { losetup -d "$device" 2>/dev/null || true; rm -f "$backing"; }
trap cleanup EXIT

calc() { awk "BEGIN { print $* }"; }

# Best of $runs, in seconds.
best() {
    local best_ns="" start t
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        t=$(($(date +%s%N) - start))
        if [ -z "$best_ns" ] || [ "$t" -lt "$best_ns" ]; then best_ns=$t; fi
    done
    calc "$best_ns / 1e9"
}

gzip_dd() { gzip -dc "$image" | dd of="$device" bs=4M oflag=direct status=none; }
igzip_dd() { igzip -dc "$image" | dd of="$device" bs=4M oflag=direct status=none; }
# The writer treats the end of its standard input as its parent going away: keep it open.
pv_writer() {
    local out parent
    exec {parent}< <(sleep 600)
    out=$("$writer" "$image" "$device" <&"$parent")
    exec {parent}<&-
    grep -qx DONE <<<"$out"
}

t_gzip=$(best gzip_dd)
t_igzip=$(best igzip_dd)
t_pv=$(best pv_writer)

mib=$((size >> 20))
report() { printf '%-34s %7.3f s  %6.0f MiB/s\n' "$1" "$2" "$(calc "$mib / $2")"; }
echo "image: $mib MiB uncompressed, $(($(stat -c %s "$image") >> 20)) MiB gzip -6; best of $runs"
report "gzip -dc | dd oflag=direct" "$t_gzip"
report "igzip -dc | dd oflag=direct" "$t_igzip"
report "pv-writer (with read-back)" "$t_pv"
vs_gzip=$(calc "$t_gzip / $t_pv")
vs_igzip=$(calc "$t_igzip / $t_pv")
printf 'pv-writer vs gzip pipeline:  %.2fx as fast (target >= 2)\n' "$vs_gzip"
printf 'pv-writer vs igzip pipeline: %.2fx as fast (target >= 0.5)\n' "$vs_igzip"
