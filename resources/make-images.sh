#!/usr/bin/env bash
# Makes the four sample system images, OUT/{uefi,bios}_{fat32,exfat}.img.gz, each with its size
# sidecar NAME.img.gz.size. A sample is a 48 MiB disk: a partition table (GPT for UEFI, MBR for
# BIOS) and one FAT32 or exFAT partition holding "fonts/" and "Welcome to Penvale.md", marked
# as sample content. It boots nothing; release builds take real images (copy-images.sh).
#
# usage: make-images.sh OUT EXFAT-PUT   (tools from the environment: SFDISK, MKFS_FAT,
#        MKFS_EXFAT, FSCK_EXFAT, MMD, MCOPY; each defaults to its plain name)
set -euo pipefail

out=$1
exfat_put=$2
: "${SFDISK:=sfdisk}" "${MKFS_FAT:=mkfs.fat}" "${MKFS_EXFAT:=mkfs.exfat}"
: "${FSCK_EXFAT:=fsck.exfat}" "${MMD:=mmd}" "${MCOPY:=mcopy}"
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/content/fonts"

disk_mib=48
start=2048                                # the partition begins at 1 MiB
sectors=$(((disk_mib - 2) * 2048))        # and leaves room for the GPT's backup at the end

cat >"$work/content/Welcome to Penvale.md" <<'TEXT'
# Welcome to Penvale

This is a SAMPLE image, made by the Penvale Flasher build for development and tests. It holds
no system and does not boot: release builds of the application carry the real images.

Your writing goes next to this file; the fonts/ folder holds the fonts of a real system.
TEXT
cat >"$work/content/fonts/SAMPLE.txt" <<'TEXT'
Sample image: a real Penvale system keeps its fonts in this folder.
TEXT
touch -d '2024-01-01 00:00:00' "$work/content/fonts/SAMPLE.txt" "$work/content/Welcome to Penvale.md"

make_fat32() {
    "$MKFS_FAT" -F 32 -s 1 -h "$start" -n PENVALE -i 50454e56 "$1" >/dev/null
    "$MMD" -i "$1" ::fonts
    "$MCOPY" -i "$1" -m "$work/content/Welcome to Penvale.md" "::Welcome to Penvale.md"
    "$MCOPY" -i "$1" -m "$work/content/fonts/SAMPLE.txt" ::fonts/SAMPLE.txt
}

make_exfat() {
    "$MKFS_EXFAT" -L PENVALE "$1" >/dev/null
    "$exfat_put" "$1" "$work/content"
    "$FSCK_EXFAT" -n "$1" >/dev/null
}

# make NAME TABLE TYPE FS
make() {
    local name=$1 table=$2 type=$3 fs=$4 disk=$work/$1.img part=$work/$1.part
    truncate -s $((sectors * 512)) "$part"
    "make_$fs" "$part"
    truncate -s $((disk_mib << 20)) "$disk"
    if [ "$table" = gpt ]; then
        printf 'label: gpt\nstart=%d, size=%d, type=%s, name="Penvale"\n' \
            "$start" "$sectors" "$type"
    else
        printf 'label: dos\nlabel-id: 0x50454e56\nstart=%d, size=%d, type=%s, bootable\n' \
            "$start" "$sectors" "$type"
    fi | "$SFDISK" --quiet --no-reread --no-tell-kernel "$disk"
    dd if="$part" of="$disk" bs=1M seek=1 conv=notrunc,sparse status=none
    gzip -6 -n -c "$disk" >"$out/$name.img.gz.part"
    stat -c %s "$disk" >"$out/$name.img.gz.size"
    mv "$out/$name.img.gz.part" "$out/$name.img.gz"
    rm -f "$disk" "$part"
}

esp=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
basic_data=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
make uefi_fat32 gpt "$esp" fat32
make uefi_exfat gpt "$basic_data" exfat
make bios_fat32 dos c fat32
make bios_exfat dos 7 exfat
