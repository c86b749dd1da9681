#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps waits while another process (unattended upgrades on a
# fresh machine) holds the package manager's lock, saying so in one line, and
# gives up after its bounded wait; other failures are not retried. The package
# tools are stand-ins on PATH. Usage: install_deps_lock_test.sh PATH/TO/install-deps
set -uo pipefail
install_deps=$1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d "${TMPDIR:-/tmp}/gocomtest-install-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Every package is missing; we are root; apt-get answers from its script.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
# One line of $APT_SCRIPT per call: "ok", "locked" (dpkg's lock), "lists"
# (apt's lists lock) or "broken"; "ok" once the script runs out.
n=$(($(cat "$APT_CALLS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$APT_CALLS"
case $(sed -n "${n}p" "$APT_SCRIPT") in
    locked)
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42 (unattended-upgr)" >&2
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
        exit 100 ;;
    lists)
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100 ;;
    broken) echo "E: Unable to locate package cmake" >&2; exit 100 ;;
esac
exit 0
STUB
chmod +x "$work/bin/"*

# apt-get's answers | lock wait (s), for the whole run | exit status | apt-get calls | "waiting" lines
cases=(
    "lists lists ok ok|30|0|4|1"
    "ok locked locked ok|30|0|4|1"
    "lists lists lists lists lists|2|1|4|1"
    "ok broken|30|1|2|0"
)
for c in "${cases[@]}"; do
    IFS='|' read -r script wait status calls waits <<<"$c"
    printf '%s\n' $script >"$work/script"
    rm -f "$work/calls"
    out=$(PATH="$work/bin:$PATH" APT_SCRIPT="$work/script" APT_CALLS="$work/calls" \
        INSTALL_DEPS_LOCK_WAIT=$wait INSTALL_DEPS_LOCK_POLL=1 "$install_deps" 2>&1)
    got=$?
    [ $((got != 0)) -eq "$status" ] || fail "$script: exit status $got$(printf '\n%s' "$out")"
    [ "$(cat "$work/calls")" -eq "$calls" ] || fail "$script: apt-get called $(cat "$work/calls") times, wanted $calls"
    said=$(printf '%s\n' "$out" | grep -c "waiting up to $wait s")
    [ "$said" -eq "$waits" ] || fail "$script: $said waiting lines, wanted $waits$(printf '\n%s' "$out")"
    if [ "$status" -eq 1 ] && [ "$waits" -eq 1 ]; then
        printf '%s\n' "$out" | grep -q "stayed locked for $wait s; giving up" ||
            fail "$script: no word of giving up$(printf '\n%s' "$out")"
    fi
done
[ "$failures" -eq 0 ] && echo "install-deps: all lock cases pass"
exit $((failures != 0))
