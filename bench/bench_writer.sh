#!/usr/bin/env bash
# pv-writer against the shell pipelines people use to write an image: gzip -dc | dd and
# igzip -dc | dd, each onto the same loop device in the same run, taking turns. The image is
# 1 GiB of mixed random, text and zero blocks, compressed with gzip -6. pv-writer's time includes
# its read-back verification; the pipelines verify nothing. Beside them the physical bound: the
# slower of inflating alone and writing zeros alone, plus one read of the device. pv-writer runs
# as this processor has it and, where it has the SHA extensions, once more with libcrypto told
# to do without them (OPENSSL_ia32cap), the case of many build and user machines. The device is
# 2 GiB, and pv-writer's time includes its capacity probe, also shown on its own (the time to
# its first "P" line) beside 64 MiB written with dd.
# With PV_BENCH_BASELINE set to another pv-writer (an earlier build), that one takes its turns
# too, and the ratios to igzip -dc | dd of the two are compared: a change to the writer should
# keep it within 5 % of the baseline's, the probe's time aside (the baseline may have none).
# Needs root (loop devices); prints why otherwise.
#
# usage: bench_writer.sh PV-WRITER [WORK-DIR]
set -euo pipefail

writer=$1
baseline=${PV_BENCH_BASELINE:-}
work=${2:-${TMPDIR:-/tmp}/pv-bench-writer}
runs=${PV_BENCH_RUNS:-5}
without_sha=":~0x20000000"

if [ "$(id -u)" -ne 0 ] || ! command -v losetup >/dev/null; then
    echo "skipped: needs root and losetup for a loop device"
    exit 0
fi
for tool in gzip igzip dd /usr/bin/time; do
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
disk_size=$(((size + (64 << 20)) / 4096 * 4096))
[ "$disk_size" -lt $((2 << 30)) ] && disk_size=$((2 << 30))
truncate -s "$disk_size" "$backing"
device=$(losetup --find --show "$backing")
cleanup() { losetup -d "$device" 2>/dev/null || true; rm -f "$backing"; }
trap cleanup EXIT

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
calc() { awk "BEGIN { print $* }"; }
now() { date +%s%N; }

# Median of the arguments (nanoseconds), printed in seconds.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}

blocks=$(((size + (4 << 20) - 1) >> 22))
gzip_dd() { gzip -dc "$image" | dd of="$device" bs=4M oflag=direct status=none; }
igzip_dd() { igzip -dc "$image" | dd of="$device" bs=4M oflag=direct status=none; }
inflate_only() { igzip -dc "$image" >/dev/null; }
zeros_dd() { dd if=/dev/zero of="$device" bs=4M count="$blocks" oflag=direct status=none; }
read_dd() { dd if="$device" of=/dev/null bs=4M count="$blocks" iflag=direct status=none; }
probe_writes_dd() { dd if=/dev/zero of="$device" bs=4M count=16 oflag=direct status=none; }
# The writer treats the end of its standard input as its parent going away: keep it open. Its
# peak memory goes to $work/rss (KiB), the time to its first "P" line (its capacity probe) to
# $work/probe (ns).
pv_writer() { run_writer "$writer"; }
pv_writer_without_sha() { OPENSSL_ia32cap=$without_sha pv_writer; }
pv_writer_baseline() { run_writer "$baseline"; }
run_writer() {
    local parent start line done=
    exec {parent}< <(sleep 600)
    start=$(now)
    rm -f "$work/probe"
    while IFS= read -r line; do
        case $line in
        "P "*) [ -e "$work/probe" ] || echo $(($(now) - start)) >"$work/probe" ;;
        DONE) done=1 ;;
        esac
    done < <(/usr/bin/time -f %M -o "$work/rss" "$1" "$image" "$device" <&"$parent")
    exec {parent}<&-
    [ -n "$done" ]
}

writers=(pv_writer)
grep -qw sha_ni /proc/cpuinfo && writers+=(pv_writer_without_sha)
[ -n "$baseline" ] && writers+=(pv_writer_baseline)
names=(gzip_dd igzip_dd inflate_only zeros_dd read_dd probe_writes_dd "${writers[@]}")
declare -A times rss probes
for ((r = 0; r < runs; r++)); do
    for name in "${names[@]}"; do
        t=$(now)
        "$name" >/dev/null 2>&1 || { echo "failed: $name" >&2; exit 1; }
        times[$name]+="$(($(now) - t)) "
        [[ $name == pv_writer* ]] && rss[$name]+="$(cat "$work/rss") " &&
            probes[$name]+="$(cat "$work/probe") "
    done
done
t() { median ${times[$1]}; }
max_rss() { printf '%s\n' ${rss[$1]} | sort -n | tail -1; }

mib=$((size >> 20))
report() { printf '%-40s %7.3f s  %6.0f MiB/s\n' "$1" "$2" "$(calc "$mib / $2")"; }
echo "image: $mib MiB uncompressed, $(($(stat -c %s "$image") >> 20)) MiB gzip -6; median of $runs, tools in turns"
echo "load average before: $load_before"
report "gzip -dc | dd oflag=direct" "$(t gzip_dd)"
report "igzip -dc | dd oflag=direct" "$(t igzip_dd)"
report "igzip -dc > /dev/null" "$(t inflate_only)"
report "dd if=/dev/zero oflag=direct" "$(t zeros_dd)"
printf '%-40s %7.3f s\n' "dd: 64 MiB of zeros, oflag=direct" "$(t probe_writes_dd)"
report "dd of=/dev/null iflag=direct (one read)" "$(t read_dd)"
bound=$(calc "($(t inflate_only) > $(t zeros_dd) ? $(t inflate_only) : $(t zeros_dd)) + $(t read_dd)")
report "physical bound (max(inflate, write) + read)" "$bound"
judge() { awk -v r="$1" -v t="$2" -v w="$3" 'BEGIN { ok = (w == "max") ? r <= t : r >= t; printf "%s", ok ? "ok" : "MISSED" }'; }
for name in "${writers[@]}"; do
    label="pv-writer (with read-back)"
    [ "$name" = pv_writer_without_sha ] && label="pv-writer without SHA extensions"
    [ "$name" = pv_writer_baseline ] && label="baseline pv-writer (PV_BENCH_BASELINE)"
    tp=$(t "$name")
    report "$label" "$tp"
    vs_gzip=$(calc "$(t gzip_dd) / $tp")
    vs_igzip=$(calc "$(t igzip_dd) / $tp")
    vs_bound=$(calc "$tp / $bound")
    peak=$(max_rss "$name")
    printf '  vs gzip pipeline:  %.2fx as fast (target >= 2) %s\n' "$vs_gzip" "$(judge "$vs_gzip" 2 min)"
    printf '  vs igzip pipeline: %.2fx as fast (target >= 1) %s\n' "$vs_igzip" "$(judge "$vs_igzip" 1 min)"
    printf '  time / physical bound: %.2f (target <= 1.2) %s\n' "$vs_bound" "$(judge "$vs_bound" 1.2 max)"
    printf '  peak memory: %.1f MiB (target < 64) %s\n' "$(calc "$peak / 1024")" "$(judge "$(calc "$peak / 1024")" 64 max)"
    [ "$name" = pv_writer_baseline ] && continue
    probe=$(median ${probes[$name]})
    probe_limit=$(calc "5 + $(t probe_writes_dd)")
    printf '  capacity probe of the %d MiB drive: %.3f s (target <= 5 s + 64 MiB written = %.3f s) %s\n' \
        "$((disk_size >> 20))" "$probe" "$probe_limit" "$(judge "$probe" "$probe_limit" max)"
done
if [ -n "$baseline" ]; then
    # The writing and read-back alone: each turn's time less the time to its first P line (for
    # this one, its start and capacity probe; for the baseline, its start).
    after_first_p() {
        paste -d' ' <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${probes[$1]}) | awk '{ print $1 - $2 }'
    }
    now_writing=$(calc "$(median $(after_first_p pv_writer)) / $(t igzip_dd)")
    before=$(calc "$(median $(after_first_p pv_writer_baseline)) / $(t igzip_dd)")
    change=$(calc "($now_writing / $before - 1) * 100")
    printf 'vs the baseline, time / igzip -dc | dd (medians):\n'
    printf '  whole run: baseline %.3f, this one %.3f (with its capacity probe)\n' \
        "$(calc "$(t pv_writer_baseline) / $(t igzip_dd)")" "$(calc "$(t pv_writer) / $(t igzip_dd)")"
    printf '  from the first P line: baseline %.3f, this one %.3f\n' "$before" "$now_writing"
    printf '  writing and read-back: %+.1f %% against the baseline (target <= +5 %%) %s\n' \
        "$change" "$(judge "$change" 5 max)"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
