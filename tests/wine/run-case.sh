#!/bin/sh
# Runs one case file through the harness under Wine.
#   run-case.sh WINE64 HARNESS_EXE CASE_FILE LAYOUT_ROOT WORK_ROOT
# Wine writes its own debug output (WINEDEBUG, e.g. the relay trace of the
# calls a program makes) to the Unix standard error it inherited, not to the
# program's Windows standard error; it goes to WORK_ROOT/<case>.wine.log,
# which the harness reads (its "wine-log" checks) and shows on failure.
set -eu
wine=$1 harness=$2 case_file=$3 layout=$4 work=$5
name=$(basename "$case_file" .case)
mkdir -p "$work"
# Wine sees the host's files on drive Z:.
GOCOMTEST_WINE_LOG="Z:$work/$name.wine.log" \
    exec "$wine" "$harness" "Z:$case_file" "Z:$layout" "Z:$work" 2>"$work/$name.wine.log"
