#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/play started with its standard streams closed or redirected hands
# them to the program as they were given (a closed output stays closed, and
# the script does not die writing its own lines into it). A copy of the
# script runs over a stand-in program that reports what it was given.
# Usage: play_streams_test.sh PATH/TO/play
set -uo pipefail
play=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/bin"
cp "$play" "$work/scripts/play"
cat >"$work/build/bin/gocomtest" <<'STANDIN'
#!/bin/sh
# What the program was given, on standard error.
if ( exec 3<&0 ) 2>/dev/null; then i=open; else i=closed; fi
if ( exec 3>&1 ) 2>/dev/null; then o=open; else o=closed; fi
echo "program: input $i, output $o" >&2
STANDIN
chmod +x "$work/build/bin/gocomtest"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# how the streams are given | what the program must be given
cases=(
    "out closed|input open, output closed"
    "in closed|input closed, output open"
    "both closed|input closed, output closed"
    "out to a file|input open, output open"
)
for c in "${cases[@]}"; do
    IFS='|' read -r how wanted <<<"$c"
    run=("$work/scripts/play" --no-build --engine true)
    case "$how" in
        "out closed") err=$("${run[@]}" 2>&1 >&- </dev/null) ;;
        "in closed") err=$("${run[@]}" 2>&1 >/dev/null <&-) ;;
        "both closed") err=$("${run[@]}" 2>&1 >&- <&-) ;;
        "out to a file") err=$("${run[@]}" 2>&1 >"$work/out" </dev/null) ;;
    esac
    status=$?
    [ "$status" -eq 0 ] || fail "$how: exit status $status: $err"
    [ "$err" = "program: $wanted" ] || fail "$how: wanted 'program: $wanted', got: $err"
done
grep -q 'GTP engine true' "$work/out" || fail "out to a file: the script's line is missing: $(cat "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/play: ${#cases[@]} ways of giving the streams passed on as given"
