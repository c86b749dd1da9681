#!/bin/bash
# SPDX-License-Identifier: MIT
# Run inside the clean root by scripts/test.d/55-package: installs the
# packages as a user would, runs debian/tests, purges, and checks that
# nothing of them is left. Expects the three packages in /srv/packages and
# the source tree in /srv/source. Exit status: 0 all passed, 1 otherwise.
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
installed() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == *" installed" ]]; }
cd /srv/packages || exit 1

# The program's package alone: apt brings what it depends on (libdazido1
# from here; the rest a minimal root has).
apt-get install -y -q --no-install-recommends ./gocomtest_*.deb ./libdazido1_*.deb >/srv/apt-program.log 2>&1 || {
    tail -20 /srv/apt-program.log
    echo "FAILED: apt-get install gocomtest libdazido1"
    exit 1
}
installed libdazido-dev && fail "installing gocomtest brought in libdazido-dev"
multiarch=$(gcc -print-multiarch)
[ -e "/usr/lib/$multiarch/libdazido.so.1" ] || fail "libdazido1 installed no /usr/lib/$multiarch/libdazido.so.1"
[ -e "/usr/lib/$multiarch/libdazido.so" ] && fail "libdazido.so is there without the development package"
mkdir -p /tmp/smoke /tmp/example
(cd /srv/source && AUTOPKGTEST_TMP=/tmp/smoke debian/tests/smoke) || fail "debian/tests/smoke"

# The development package.
apt-get install -y -q --no-install-recommends ./libdazido-dev_*.deb >/srv/apt-dev.log 2>&1 || {
    tail -20 /srv/apt-dev.log
    fail "apt-get install libdazido-dev"
}
(cd /srv/source && AUTOPKGTEST_TMP=/tmp/example debian/tests/example) || fail "debian/tests/example"

# The purge: nothing of what the packages installed may be left (folders
# that other packages share excepted).
files=$(dpkg -L gocomtest libdazido1 libdazido-dev | grep -v -x -e '/\.' -e '/' | sort -u)
apt-get purge -y -q gocomtest libdazido1 libdazido-dev >/srv/purge.log 2>&1 || {
    cat /srv/purge.log
    fail "apt-get purge"
}
left=()
while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg -S "$path" >/dev/null 2>&1 || left+=("$path")
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done <<<"$files"
for package in gocomtest libdazido1 libdazido-dev; do
    dpkg-query -W "$package" >/dev/null 2>&1 && left+=("dpkg still knows $package")
done
grep -q libdazido <<<"$(ldconfig -p)" && left+=("the loader's cache still lists libdazido")
if [ ${#left[@]} -gt 0 ]; then
    fail "left after the purge: ${left[*]}"
else
    echo "purged: nothing of the packages is left ($(wc -l <<<"$files") paths checked)"
fi
exit $failed
