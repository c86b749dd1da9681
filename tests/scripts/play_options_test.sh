#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/play refuses a bad option at once, before building or asking
# anything, with the valid range; its --help fits a 24-line, 80-column screen
# with the shell's prompt below it. Usage: play_options_test.sh PATH/TO/play
set -uo pipefail
play=$1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# options... | expected exit status | text the one line of standard error holds
cases=(
    "--level 0|2|--level 0 is out of range: 1..10"
    "--level 11|2|--level 11 is out of range: 1..10"
    "--level five|2|--level wants a number 1..10, not 'five'"
    "--level|2|--level needs a number 1..10"
    "--size 1|2|--size 1 is out of range: 2..19"
    "--size 20|2|--size 20 is out of range: 2..19"
    "--size 99999999999999999999|2|--size 99999999999999999999 is out of range: 2..19"
    "--size -3|2|--size wants a number 2..19, not '-3'"
    "--engine true --size 26|2|--size 26 is out of range: 2..25"
    "--size 20|2|--size 20 is out of range: 2..19 (up to 25 with --engine)"
    "--sgf|2|--sgf needs a file name"
    "--sgf /nonexistent-folder/game.sgf|2|folder /nonexistent-folder does not exist"
    "--colour 2|2|unknown option --colour (see --help)"
    "--gtp --engine leelaz|2|--gtp plays GNU Go, --engine another engine: give one of them"
    "--engine leelaz --gtp|2|--gtp plays GNU Go, --engine another engine: give one of them"
    "--level 3 --engine leelaz|2|--level is GNU Go's; with --engine, set the engine's strength"
    "--engine leelaz --level 3|2|--level is GNU Go's; with --engine, set the engine's strength"
)
for c in "${cases[@]}"; do
    IFS='|' read -r options status text <<<"$c"
    # shellcheck disable=SC2086 # the options are words
    err=$("$play" $options 2>&1 >/dev/null </dev/null)
    got=$?
    [ "$got" -eq "$status" ] || fail "play $options: exit status $got, wanted $status"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "play $options: not one line: $err"
    case "$err" in
        "play: "*"$text"*) ;;
        *) fail "play $options: said '$err', wanted '$text'" ;;
    esac
done

help=$("$play" --help) || fail "play --help: exit status $?"
lines=$(printf '%s\n' "$help" | wc -l)
[ "$lines" -le 23 ] || fail "play --help: $lines lines, more than a 24-line screen holds with the prompt"
wide=$(printf '%s\n' "$help" | awk 'length($0) > 80' | head -1)
[ -z "$wide" ] || fail "play --help: a line wider than 80 columns: $wide"
for words in "0 0 passes" "sendxy timeout" "Escape" "Ctrl+C" "--help-lines" "--engine"; do
    printf '%s\n' "$help" | grep -qF -- "$words" || fail "play --help does not mention '$words'"
done
recipes=$("$play" --help-lines) || fail "play --help-lines: exit status $?"
for words in "listen:" "tcp:" "socat" "DAZIDO_TRACE" "gtp" "engine.log"; do
    printf '%s\n' "$recipes" | grep -qF -- "$words" || fail "play --help-lines does not mention '$words'"
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/play: ${#cases[@]} refused options and its help as expected"
