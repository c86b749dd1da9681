#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one case file through the harness under Wine.
#   run-case.sh WINE HARNESS_EXE CASE_FILE LAYOUT_ROOT WORK_ROOT [LINUX_PROGRAM]
# WINE is the loader for the harness's build (wine for i686, wine64 for
# x86-64). LINUX_PROGRAM, the host build's gocomtest, is what the "linux"
# directive starts (through linux-peer.sh beside this script).
# Wine writes its own debug output (WINEDEBUG, e.g. the relay trace of the
# calls a program makes) to the Unix standard error it inherited, not to the
# program's Windows standard error; it goes to WORK_ROOT/<case>.wine.log,
# which the harness reads (its "wine-log" checks) and shows on failure.
set -eu
wine=$1 harness=$2 case_file=$3 layout=$4 work=$5
name=$(basename "$case_file" .case)
mkdir -p "$work"
if [ $# -ge 6 ]; then
    GOCOMTEST_LINUX_PROGRAM=$6
    GOCOMTEST_LINUX_STARTER=$(cd "$(dirname "$0")" && pwd)/linux-peer.sh
    export GOCOMTEST_LINUX_PROGRAM GOCOMTEST_LINUX_STARTER
fi
# Wine sees the host's files on drive Z:.
status=0
GOCOMTEST_WINE_LOG="Z:$work/$name.wine.log" \
    "$wine" "$harness" "Z:$case_file" "Z:$layout" "Z:$work" 2>"$work/$name.wine.log" || status=$?
# 1 is a failed case, which the harness has reported; anything else means
# that it did not run to the end (e.g. the loader could not start it).
if [ $status -ne 0 ] && [ $status -ne 1 ]; then
    echo "run-case: the harness ended with status $status; the end of Wine's log:"
    tail -5 "$work/$name.wine.log"
fi
exit $status
