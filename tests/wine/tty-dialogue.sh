#!/bin/bash
# SPDX-License-Identifier: MIT
# The worked dialogue typed at a terminal: the program runs under Wine inside
# a tmux pane (a pseudo-terminal), so Wine makes its console on that terminal
# and turns the bytes typed there into console key events, as for a person at
# a terminal. Each line is typed once its prompt is on the screen; Escape
# ends the wait at step 3. Checks the screen as the terminal shows it (the
# program's output with the echo of what was typed) and the stand-in
# library's log of calls.
#
#   tty-dialogue.sh TMUX WINE LAYOUT_DIR WORK_DIR
# LAYOUT_DIR holds gocomtest.exe and the stand-in dazido.dll; WINEPREFIX and
# the running server come from the caller (the CTest fixture).
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
tmux=$1 wine=$2 layout=$3 work=$4
if [ -z "$tmux" ] || [ ! -x "$tmux" ]; then
    echo "skipped: no tmux (Debian package tmux), so no terminal to type at"
    exit 77
fi
rm -rf "$work" && mkdir -p "$work"
# The program's texts, from the one place the tests take them from.
# shellcheck source=tests/support/dialogue.sh
. "$(cd "$(dirname "$0")/../support" && pwd)/dialogue.sh"
for name in banner port_prompt colour_prompt my_colour game_starts step x_prompt y_prompt \
    received end_of_game; do
    printf -v "$name" '%s' "$(dialogue_text "$name")"
done
[ -n "$port_prompt" ] && [ -n "$end_of_game" ] || { echo "FAIL: no texts in $dialogue_h"; exit 1; }

# A tmux server of our own (its socket named after this process), ended at exit.
socket=gocomtest-wine-$$
tm() { "$tmux" -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT
screen() { tm capture-pane -p -t dialogue 2>/dev/null | sed -e 's/ *$//' -e '/^$/d'; }
fail() {
    echo "FAIL: $*; the screen shows:"
    screen
    [ -f "$work/calls.log" ] && { echo "--- library log:"; cat "$work/calls.log"; }
    exit 1
}
wait_for() { # text: until the screen shows it (20 s); its trailing blanks,
    local text=$1 deadline=$((SECONDS + 20)) # which the screen does not keep, left out
    text=${text%"${text##*[! ]}"}
    while [ $SECONDS -lt $deadline ]; do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "no \"$1\" on the screen within 20 s"
}
type_line() { # prompt text: waits for the prompt, types text and Enter
    wait_for "$1"
    tm send-keys -t dialogue -l "$2"
    tm send-keys -t dialogue Enter
}

tm new-session -d -s dialogue -x 80 -y 25 \
    "cd '$layout' && STANDIN_LOG='$work/calls.log' STANDIN_MOVES=4,4 '$wine' gocomtest.exe;
     echo \"exit status \$?\"; sleep 60" || fail "tmux did not start"
type_line "$port_prompt" 1
type_line "$colour_prompt" 2
type_line "$x_prompt" 16
type_line "$y_prompt" 16
wait_for "${step}3"
sleep 0.3 # a person reads the step before pressing Escape
tm send-keys -t dialogue Escape
wait_for "exit status"

expected="$banner
${port_prompt}1
${colour_prompt}2
${my_colour}2
$game_starts
${step}1
${received}4 4
${step}2
${x_prompt}16
${y_prompt}16
${step}3
$end_of_game
exit status 0"
[ "$(screen)" = "$expected" ] || fail "the screen differs; expected:
$expected
---"
log="load
initcom 1
newgame 2
receivexy 4 4
sendxy 16 16
closecom
unload"
[ "$(tr -d '\r' <"$work/calls.log")" = "$log" ] || fail "the library's log differs; expected:
$log
---"
echo "PASS: the worked dialogue typed at a terminal"
