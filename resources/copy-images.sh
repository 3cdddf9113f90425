#!/usr/bin/env bash
# Copies the four release images from SOURCE into OUT with their size sidecars: a sidecar
# beside the source image is taken as it is, else the size is measured by decompressing.
#
# usage: copy-images.sh SOURCE OUT
set -euo pipefail

source=$1
out=$2
mkdir -p "$out"
for name in uefi_fat32 uefi_exfat bios_fat32 bios_exfat; do
    image=$source/$name.img.gz
    [ -f "$image" ] || { echo "copy-images: $image is missing" >&2; exit 1; }
    cp "$image" "$out/$name.img.gz.part"
    if [ -f "$image.size" ]; then
        cp "$image.size" "$out/$name.img.gz.size"
    else
        gzip -dc "$image" | wc -c | tr -d ' ' >"$out/$name.img.gz.size"
    fi
    mv "$out/$name.img.gz.part" "$out/$name.img.gz"
done
