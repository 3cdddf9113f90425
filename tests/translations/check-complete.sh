#!/usr/bin/env bash
# Brings a copy of a translation up to date with the sources, as lupdate does, and fails when it
# then holds an unfinished or vanished message: a text without its translation, or a translation
# whose text is gone.
# usage: check-complete.sh LUPDATE FILE.ts SOURCE_FOLDER
set -euo pipefail
lupdate=$1 translation=$2 sources=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$translation")"
cp "$translation" "$copy"
"$lupdate" -silent -locations none "$sources" -ts "$copy"
if grep -nE 'type="(unfinished|vanished|obsolete)"' -B3 "$copy"; then
    echo "$(basename "$translation"): the messages above need their translation (or removal):" \
         "build the target update_translations and translate them" >&2
    exit 1
fi
