#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the Linux program (GOCOMTEST_LINUX_PROGRAM) for the harness:
#   linux-peer.sh NAME        (in the case's work folder)
# The harness names this script to Wine's CreateProcess, and Wine runs it as
# a Unix process, but without the standard handles the harness passed. So
# the program's standard streams are files here: NAME.stdin (written by the
# harness), NAME.stdout (which the harness follows), NAME.stderr; NAME.exit,
# written last, holds its exit status and tells the harness that it ended.
# - setsid: a session of its own, so no controlling terminal: the program
#   finds no console keyboard, and nothing reaches the terminal (if any) of
#   whoever runs the tests.
# - timeout: the harness cannot end a Unix process, so this ends it should a
#   case fail while it still waits.
# Wine hands over the Windows environment, whose PATH is a Windows one.
PATH=/usr/bin:/bin
name=${1:?name}
setsid -w timeout 60 "${GOCOMTEST_LINUX_PROGRAM:?}" <"$name.stdin" >"$name.stdout" 2>"$name.stderr"
echo $? >"$name.exit.part"
mv "$name.exit.part" "$name.exit"
