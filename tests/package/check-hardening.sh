#!/usr/bin/env bash
# The distribution's hardening on built programs: a position-independent executable, relocations
# read-only (GNU_RELRO) and bound at start-up (BIND_NOW), the stack protector and fortified libc
# calls in use (__stack_chk_fail and __*_chk among the dynamic symbols).
#
# usage: check-hardening.sh PROGRAM...
set -euo pipefail

status=0
for program in "$@"; do
    problems=()
    readelf -hW "$program" | grep -q 'Type: *DYN' || problems+=("not a position-independent executable")
    readelf -dW "$program" | grep -q 'FLAGS_1.*PIE' || problems+=("no PIE flag")
    readelf -lW "$program" | grep -q 'GNU_RELRO' || problems+=("no GNU_RELRO segment")
    readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' ||
        problems+=("relocations not bound at start-up (no BIND_NOW)")
    symbols=$(nm -D "$program")
    grep -q ' U __stack_chk_fail' <<<"$symbols" || problems+=("no stack protector (__stack_chk_fail)")
    grep -Eq ' U __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || problems+=("no fortified calls (__*_chk)")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "hardened: $program"
    else
        (IFS=';'; echo "$program: ${problems[*]}" >&2)
        status=1
    fi
done
exit $status
