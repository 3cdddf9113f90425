#!/usr/bin/env bash
# The Debian package of this build, checked the way Debian 12's own tools check one.
#   check-package.sh STEP BUILD_DIR SCRATCH VERSION CPACK [SAMPLE_DRIVE_TOOL]
# STEP: build (the .deb, unpacked), validate, lintian, contents, run, window; each after build
# works on what build left in SCRATCH. prefix installs with cmake --install into a SCRATCH of
# its own.
set -euo pipefail

step=$1 build=$2 scratch=$3 version=$4 cpack=$5 sample_drive=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg --print-architecture)
deb=$scratch/deb/penvale-flasher_${version}_${arch}.deb
root=$scratch/root
id=org.penvale.flasher

fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
    for tool; do command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup"; done
}
layout() { grep -v '^#' "$here/layout.txt"; }

# The text of one XML element or attribute, for the few facts the checks compare.
xml_value() { xmllint --nonet --xpath "$2" "$1"; }
field() { dpkg-deb -f "$deb" "$1"; }

build() {
    need dpkg-deb dpkg-shlibdeps
    rm -rf "$scratch"
    mkdir -p "$scratch/deb"
    if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" \
        >"$scratch/cpack.log" 2>&1; then
        cat "$scratch/cpack.log"
        fail "cpack did not make the package"
    fi
    [ -f "$deb" ] || { ls "$scratch/deb"; fail "no $(basename "$deb")"; }
    dpkg-deb -x "$deb" "$root"
    echo "made $(basename "$deb") ($(stat -c %s "$deb") bytes)"
}

validate() {
    need desktop-file-validate appstreamcli xmllint dpkg-parsechangelog
    local apps=$root/usr/share
    desktop-file-validate "$apps/applications/$id.desktop"
    appstreamcli validate --no-net "$apps/metainfo/$id.metainfo.xml"

    local policy=$apps/polkit-1/actions/$id.policy
    xmllint --nonet --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy"
    local exec_path
    exec_path=$(xml_value "$policy" \
        'string(//annotate[@key="org.freedesktop.policykit.exec.path"])')
    [ "$exec_path" = /usr/libexec/penvale-flasher/pv-writer ] ||
        fail "the polkit action names $exec_path"
    [ -x "$root$exec_path" ] || fail "the polkit action's writer is not in the package"

    # The desktop entry, the metainfo and the icon agree on one name.
    grep -qx "Icon=$id" "$apps/applications/$id.desktop" || fail "the desktop entry's icon"
    [ "$(xml_value "$apps/metainfo/$id.metainfo.xml" 'string(//launchable)')" = "$id.desktop" ] ||
        fail "the metainfo's launchable"

    # The newest release is one release wherever the package names it: the metainfo's newest and
    # the changelog's newest are the version the program reports (run and contents hold that to
    # the build's and the package's), and of one day.
    local reported released released_on changelog changed changed_on
    reported=$("$root/usr/bin/PenvaleFlasher" --version)
    reported=${reported#PenvaleFlasher }
    released=$(xml_value "$apps/metainfo/$id.metainfo.xml" \
        'string(//releases/release[1]/@version)')
    released_on=$(xml_value "$apps/metainfo/$id.metainfo.xml" \
        'string(//releases/release[1]/@date)')
    changelog=$scratch/changelog
    zcat "$apps/doc/penvale-flasher/changelog.gz" >"$changelog"
    changed=$(dpkg-parsechangelog -l "$changelog" -S Version)
    changed_on=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)
    [ "$released" = "$reported" ] || fail "the metainfo's newest release is $released, not $reported"
    [ "$changed" = "$reported" ] || fail "the changelog's newest entry is $changed, not $reported"
    [ "$released_on" = "$changed_on" ] ||
        fail "the metainfo's newest release is of $released_on, the changelog's of $changed_on"

    # Every PNG is as large as its folder says.
    local png size w h
    for png in "$apps"/icons/hicolor/*/apps/$id.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        w=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
        h=$(od -An -tu1 -j20 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
        [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
    done
    echo "desktop entry, metainfo, polkit action and icons pass"
}

run_lintian() {
    need lintian
    local out=$scratch/lintian.txt status=0
    lintian --fail-on error --display-info "$deb" >"$out" 2>&1 || status=$?
    cat "$out"
    [ "$status" -eq 0 ] || fail "lintian reports errors"
    ! grep -E '^[EWI]: .* hardening-' "$out" || fail "lintian finds hardening missing"
}

contents() {
    local listed=$scratch/listed.txt expected=$scratch/expected.txt
    # Files and links only: the folders follow from them.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 }' \
        >"$listed"
    layout | sed 's|^|usr/|' | sort >"$expected"
    diff -u "$expected" <(awk '{print $3}' "$listed" | sort) ||
        fail "the package's files differ from the layout"
    awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$listed" ||
        fail "files not owned by root"
    local mode path
    while read -r mode _ path; do
        case $path in
            usr/bin/PenvaleFlasher|usr/libexec/penvale-flasher/pv-writer) want=-rwxr-xr-x ;;
            *) want=-rw-r--r-- ;;
        esac
        [ "$mode" = "$want" ] || fail "$path is $mode, not $want"
    done <"$listed"

    # Stripped, with nothing left to find the build tree by.
    local program
    for program in usr/bin/PenvaleFlasher usr/libexec/penvale-flasher/pv-writer \
        usr/lib/penvale-flasher/penvale-flasher-entry.so \
        usr/lib/penvale-flasher/penvale-flasher-desktop.so \
        usr/lib/penvale-flasher/penvale-flasher-update.so; do
        if readelf -S "$root/$program" | grep -qE '\.(symtab|debug_info)'; then
            fail "$program is not stripped"
        fi
        if readelf -d "$root/$program" | grep -qE 'R(UN)?PATH'; then
            fail "$program keeps a library path"
        fi
    done

    for dependency in pkexec libsecret-1-0 libssl3 libarchive13 hicolor-icon-theme libqt6widgets6 \
        libqt6network6 libisal2 libc6; do
        field Depends | tr ',' '\n' | grep -qE "^ *$dependency( |$)" ||
            fail "Depends lacks $dependency: $(field Depends)"
    done
    for recommended in udisks2 qt6-wayland; do
        field Recommends | grep -qw "$recommended" || fail "Recommends lacks $recommended"
    done
    [ "$(field Package)" = penvale-flasher ] && [ "$(field Version)" = "$version" ] &&
        [ "$(field Architecture)" = "$arch" ] || fail "name, version or architecture"
    [ "$(field Description | wc -l)" -gt 5 ] || fail "the description has no body"
    echo "contents match the layout; Depends: $(field Depends)"
}

run() {
    local app=$root/usr/bin/PenvaleFlasher out
    out=$("$app" --version)
    [ "$out" = "PenvaleFlasher $version" ] || fail "--version said '$out'"
    "$app" --help >/dev/null || fail "--help failed"

    # Two screenshots of a sample drive, with no display, no server and a home of its own.
    [ -x "$sample_drive" ] || fail "no sample drive tool given"
    local drive=$scratch/drive shots=$scratch/shots home=$scratch/home
    rm -rf "$drive" "$shots" "$home"
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    "$sample_drive" "$drive" --seed 7 >/dev/null
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" PV_VOLUMES="$drive" PV_SERVER= \
        "$app" --shot "$shots" --drive "$drive" mac-install mac-stats) ||
        fail "--shot ended with status $?: $out"
    [[ $out == *"2 image(s) written to $shots" ]] || fail "--shot said: $out"
    [ -s "$shots/mac-install.png" ] && [ -s "$shots/mac-stats.png" ] || fail "no screenshots"
    echo "the extracted program runs: --version, --help, --shot"
}

# The unpacked program's window on a real X server, with the package's share folder first in the
# desktop's data (the system's after it has hicolor's index.theme, a dependency): its class is the desktop entry's StartupWMClass (so the desktop groups it under
# the entry) and its icon comes from the package's icon theme. Exit 77: no X server here.
window() {
    local tool
    for tool in Xvfb xdotool xprop; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
    done
    local work=$scratch/window
    rm -rf "$work" && mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    x_pid=$!
    trap 'kill ${app_pid:-} $x_pid 2>/dev/null || true' EXIT
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$work/display")
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$root/usr/share:/usr/share" PV_VOLUMES= PV_SERVER= \
        "$root/usr/bin/PenvaleFlasher" >"$work/app.log" 2>&1 &
    app_pid=$!

    local found
    found=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penvale$' | head -n 1) ||
        true
    [ -n "$found" ] || { cat "$work/app.log"; fail "no window titled Penvale"; }
    local class wanted
    class=$(xprop -id "$found" WM_CLASS | sed -E 's/.*, "([^"]*)"$/\1/')
    wanted=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$id.desktop")
    [ "$class" = "$wanted" ] || fail "the window's class is '$class', the desktop entry's '$wanted'"
    # Looked at for a few seconds, on each window of the name (Qt may map two for a moment).
    local w iconed=
    for _ in $(seq 40); do
        for w in $(xdotool search --onlyvisible --name '^Penvale$'); do
            xprop -id "$w" _NET_WM_ICON | grep -q 'Icon (' && iconed=$w
        done
        [ -n "$iconed" ] && break
        sleep 0.25
    done
    [ -n "$iconed" ] || { cat "$work/app.log"; fail "the window has no icon from the package's theme"; }
    echo "the window's class is $class, and it carries the package's icon"
}

# cmake --install into a prefix of its own (SCRATCH is then this step's own): the same layout,
# and the polkit action names the writer of that prefix.
prefix() {
    local into=$scratch/opt/penvale
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cmake --install "$build" --prefix "$into" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; fail "cmake --install"; }
    diff -u <(layout | sort) <(cd "$into" && find . ! -type d | sed 's|^\./||' | sort) ||
        fail "the installed files differ from the layout"
    local exec_path
    exec_path=$(xml_value "$into/share/polkit-1/actions/$id.policy" \
        'string(//annotate[@key="org.freedesktop.policykit.exec.path"])')
    [ "$exec_path" = "$into/libexec/penvale-flasher/pv-writer" ] ||
        fail "the polkit action of $into names $exec_path"
    echo "cmake --install lays out the prefix"
}

# What the command line offers, said three times alike: every mode and option the built program's
# --help lists is in the man page and offered by the bash completion, and every environment
# variable it lists is in the man page.
cli() {
    local program=$build/PenvaleFlasher/PenvaleFlasher source=$here/../..
    local help man offered
    help=$("$program" --help)
    man=$(sed 's/\\-/-/g' "$source/packaging/PenvaleFlasher.1")
    [ -r /usr/share/bash-completion/bash_completion ] ||
        fail "bash-completion is missing: run scripts/setup"
    offered=$(bash -c 'source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_WORDS=(PenvaleFlasher --); COMP_CWORD=1; COMP_LINE="PenvaleFlasher --"
        COMP_POINT=${#COMP_LINE}
        _PenvaleFlasher; printf "%s\n" "${COMPREPLY[@]}"' _ \
        "$source/packaging/PenvaleFlasher.bash-completion")
    local word
    for word in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
        grep -qF -- "$word" <<<"$man" || fail "the man page does not mention $word"
        grep -qxF -- "$word" <<<"$offered" || fail "the bash completion does not offer $word"
    done
    for word in $(grep -oE 'PV_[A-Z_]+' <<<"$help" | sort -u); do
        grep -qF -- "$word" <<<"$man" || fail "the man page does not mention $word"
    done
    echo "the help, the man page and the completion agree"
}

case $step in
    cli) cli ;;
    build) build ;;
    validate) validate ;;
    lintian) run_lintian ;;
    contents) contents ;;
    run) run ;;
    window) window ;;
    prefix) prefix ;;
    *) fail "no step $step" ;;
esac
