#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/play --board inside tmux: the board goes in a pane beside the game
# when the window is wide, below it when it is tall, and nowhere (the command
# for a second terminal is printed instead) when neither leaves the game room
# to be read. A copy of the script runs over stand-ins for the program and
# goboard in a private tmux server, so nothing is built or played.
# Usage: play_board_pane_test.sh PATH/TO/play
set -uo pipefail
play=$1
tmux_bin=$(command -v tmux || true)
if [ -z "$tmux_bin" ]; then
    echo "SKIPPED: tmux is not installed (Debian package tmux)"
    exit 77
fi
work=$(mktemp -d)
sockets=()
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    for socket in "${sockets[@]}"; do tmux -L "$socket" kill-server 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/scripts" "$work/build/bin"
cp "$play" "$work/scripts/play"
for stand_in in gocomtest goboard; do
    printf '#!/bin/sh\nexec sleep 30\n' >"$work/build/bin/$stand_in"
    chmod +x "$work/build/bin/$stand_in"
done

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The record of an earlier game: goboard is told to wait for the new one.
printf '(;SZ[19];B[dd])' >"$work/old.sgf"

# window size | --size | panes wanted: "none", or the game pane's least size
# | more options | what the board's command holds besides --pid
cases=(
    "160x40|19|beside||"
    "140x22|19|beside|--sgf $work/old.sgf|--new"
    "80x24|19|none||"
    "80x24|9|below||"
    "80x24|13|below||"
    "80x40|19|below||"
)
for c in "${cases[@]}"; do
    IFS='|' read -r window size wanted options holds <<<"$c"
    columns=${window%x*} rows=${window#*x}
    # A server of its own for each case: a new session at once after a
    # kill-server can reach the server that is still going away.
    socket=play-board-$$-${#sockets[@]}
    sockets+=("$socket")
    rm -f "$work/said"
    tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y "$rows" \
        "$work/scripts/play --no-build --board --engine true --size $size $options > $work/said 2>&1"
    for _ in $(seq 100); do
        grep -q 'GTP engine' "$work/said" 2>/dev/null && break
        sleep 0.1
    done
    sleep 0.2
    panes=$(tmux -L "$socket" list-panes -F '#{pane_width} #{pane_height} #{pane_left} #{pane_top}')
    commands=$(tmux -L "$socket" list-panes -F '#{pane_start_command}')
    tmux -L "$socket" kill-server 2>/dev/null
    count=$(printf '%s\n' "$panes" | wc -l)
    read -r game_w game_h _ _ <<<"$(printf '%s\n' "$panes" | head -1)"
    label="$window, ${size}x$size${options:+ $options}"
    case "$wanted" in
        none)
            [ "$count" -eq 1 ] || fail "$label: $count panes, wanted the game alone: $panes"
            grep -q 'goboard --follow' "$work/said" ||
                fail "$label: no command for a second terminal: $(cat "$work/said")"
            ;;
        beside | below)
            [ "$count" -eq 2 ] || { fail "$label: $count panes, wanted 2: $(cat "$work/said")"; continue; }
            read -r _ _ board_left board_top <<<"$(printf '%s\n' "$panes" | tail -1)"
            # The game's process is named, so the pane can say when it ends.
            case "$commands" in *"goboard --follow --pid "[0-9]*" $holds"*) ;;
                *) fail "$label: the board's command is: $commands" ;; esac
            grep -q "pane $wanted this one" "$work/said" ||
                fail "$label: not told the board is $wanted: $(cat "$work/said")"
            if [ "$wanted" = beside ]; then
                [ "$board_left" -gt 0 ] || fail "$label: the board is not beside the game: $panes"
                [ "$game_w" -ge 40 ] || fail "$label: the game has $game_w columns: $panes"
            else
                [ "$board_top" -gt 0 ] || fail "$label: the board is not below the game: $panes"
                [ "$game_h" -ge 6 ] || fail "$label: the game has $game_h lines: $panes"
            fi
            ;;
    esac
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/play --board: ${#cases[@]} window sizes placed as expected"
