#!/usr/bin/env bash
# Runs the README's recipes as a new user would: on a fresh clone of the committed tree, each
# shell block pasted as written. The clone's build/default is the ctest build (a full build of
# its own would take most of an hour here), so what is proven is the rest: folders made, tools
# named, and every secret, release and state file under build/ or ignored. The recipes listen on
# their fixed port, so they run in a network namespace of their own: as root, else skipped.
#
#   recipes.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)

if [ "$(id -u)" != 0 ] || ! unshare --net true 2>/dev/null; then
    echo "skipped: needs root and a network namespace of its own"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$source_dir" "$work/clone" || exit 1
cd "$work/clone"
mkdir -p build
ln -s "$build_dir" build/default
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# The shell blocks of the README after "## Running it", one file each.
awk '/^## Running it/ { on = 1 } on && /^```sh$/ { n++; inside = 1; next }
     inside && /^```$/ { inside = 0; next }
     inside { print > (dir "/recipe-" n ".sh") }' dir="$work" README.md
[ -f "$work/recipe-1.sh" ] && [ -f "$work/recipe-2.sh" ] || { echo "FAIL: recipes not found"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Nothing a recipe leaves may show in git: it belongs under build/ or is ignored.
clean() {
    local left
    left=$(git status --porcelain --ignored=no)
    [ -z "$left" ] || fail "$1 left files git would commit: $left"
}

in_namespace() { timeout 240 unshare --net bash -c 'ip link set lo up 2>/dev/null || ifconfig lo up; '"$1"; }

echo "== publishing: the development server with a user and its state file"
out=$(in_namespace "bash $work/recipe-1.sh & pid=\$!
    for i in \$(seq 50); do
        curl -s -o /dev/null -X POST -H 'Content-Type: application/json' \
            -d '{\"email\":\"you@example.com\",\"password\":\"a-password\"}' \
            -w '%{http_code}\n' http://127.0.0.1:8750/api/v1/auth/login 2>/dev/null | grep -q 200 && break
        sleep 0.2
    done
    kill \$(pgrep -P \$pid) \$pid 2>/dev/null; wait" 2>&1)
echo "$out"
[ -s build/pv-devserver.json ] || fail "the state file is not in build/"
grep -q '"sessions"' build/pv-devserver.json 2>/dev/null || fail "the sign-in left no session"
clean "the publishing recipe"

echo "== update: keys, a signed bundle, a release, served and fetched"
for run in first second; do
    out=$(in_namespace "bash $work/recipe-2.sh" 2>&1)
    echo "$out"
    grep -q "verified" <<<"$out" || fail "the $run run fetched no verified release"
    grep -qi "warning\|QObject\|QThread" <<<"$out" && fail "the $run run printed a stray warning"
done
[ -f build/keys/team ] && [ -f build/keys/update.pub ] || fail "the keys are not in build/keys"
[ -f build/releases/PenvaleFlasher-2.0.0.zip ] || fail "the release is not in build/releases"
clean "the update recipe"

[ "$failures" = 0 ] && echo "all recipes ran as written"
[ "$failures" = 0 ]
