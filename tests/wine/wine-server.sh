#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts or stops the Wine server of $WINEPREFIX (and only that one).
#   wine-server.sh start|stop WINE64 WINESERVER
# start: a server that stays until stopped, and the prefix made ready (about
# 5 s the first time). Their standard streams go to files in the prefix's
# folder, never to the caller's pipes: the server and Wine's own background
# processes outlive this script and would keep a pipe open, so whoever reads
# it (CTest) would wait for them.
# stop: ends that server and waits until it is gone.
set -eu
action=$1 wine=$2 server=$3
: "${WINEPREFIX:?}"
logs=$(dirname "$WINEPREFIX")
case $action in
start)
    mkdir -p "$WINEPREFIX"
    # Fails when a server of this prefix runs already; that one serves as well.
    "$server" -p </dev/null >"$logs/wineserver.log" 2>&1 || true
    "$wine" wineboot -i </dev/null >"$logs/wineboot.log" 2>&1
    echo "Wine server running for $WINEPREFIX"
    ;;
stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true  # fails only when none runs
    "$server" -w </dev/null >/dev/null 2>&1 || true
    echo "Wine server stopped for $WINEPREFIX"
    ;;
esac
