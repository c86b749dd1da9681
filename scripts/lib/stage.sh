# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154
# What the stages in scripts/test.d share; each sources this file after
# setting
#   root      the checkout
#   tag       the prefix of its lines ("[tag] ...")
#   skipping  what a skip leaves out ("the fuzz targets"), for unavailable
# Not a stage itself: scripts/test runs only the executable files of test.d.

say() { echo "[$tag] $*"; }

# took WHAT START: how long WHAT has taken since START ($SECONDS then).
took() { say "$1: $((SECONDS - $2)) s"; }

# unavailable REASON: something the stage needs cannot be had. Under CI
# (CI=true) that fails the stage; elsewhere the stage skips and says why.
unavailable() {
    if [ "${CI:-}" = true ]; then
        say "FAILED: $*"
        exit 1
    fi
    say "SKIPPED: $skipping, because $*"
    exit 0
}

# install_missing LOG PACKAGE...: installs those of the Debian packages that
# are missing (scripts/install-deps), its output in LOG. On failure shows
# the installer's last lines and returns 1.
install_missing() {
    local log=$1
    shift
    "$root/scripts/install-deps" "$@" >"$log" 2>&1 && return 0
    say "could not install $*; the installer said:"
    tail -20 "$log"
    return 1
}

# must LOG WHAT COMMAND...: runs COMMAND (a configure or a build) with its
# output added to LOG. When it fails, shows the errors in LOG (its end when
# it names none), says "FAILED: WHAT" and ends the stage with status 1.
must() {
    local log=$1 what=$2
    shift 2
    "$@" >>"$log" 2>&1 && return 0
    if grep -qE 'error|Error' "$log"; then
        grep -E -B2 -A8 'error|Error' "$log" | head -60
    else
        tail -30 "$log"
    fi
    say "FAILED: $what (its log: ${log#"$root"/})"
    exit 1
}
