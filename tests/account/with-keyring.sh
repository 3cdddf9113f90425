#!/bin/sh
# Runs a test program on its own session bus beside an unlocked gnome-keyring, so the session
# token is stored in a real Secret Service. Home, data and runtime folders are temporary and
# removed afterwards; nothing of the machine's own keyring is touched. Works as root, without
# standard input and without a desktop.
set -eu

# Listing the test cases needs no keyring.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

home=$(mktemp -d "${TMPDIR:-/tmp}/pv-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
export PV_TEST_KEYRING=private

# With a password on standard input the daemon creates the login keyring, unlocked and default.
dbus-run-session -- sh -c '
    printf "%s" pv-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon returns before it owns its bus name; a call before that would start another.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || { echo "with-keyring: gnome-keyring did not start" >&2; exit 1; }
        sleep 0.05
    done
    exec "$@"
' with-keyring "$@" </dev/null
