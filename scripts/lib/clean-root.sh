# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# A clean Debian root for trying the packages as a new machine would get
# them: a minimal bookworm (mmdebstrap --variant=minbase) plus the tools the
# tests in debian/tests need (their Depends besides our own packages), and
# nothing of ours. Sourced by scripts/test.d/55-package.
#
# Making the root downloads and installs about 250 packages, which takes
# minutes on a busy machine; so it is made once and kept as a tar file in
# the cache folder (GOCOMTEST_CACHE, else ~/.cache/gocomtest), made again
# when it is a week old (security updates) or when the tool list changes.
# Each use unpacks a fresh copy, so nothing one run installs reaches the next.

clean_root_suite=bookworm
# The tests' tools: man (man-db), a C compiler and its headers, make, cmake
# and pkgconf for the example client.
clean_root_tools=(man-db gcc libc6-dev make cmake pkgconf)
clean_root_cache=${GOCOMTEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gocomtest}

# clean_root_tar LOG: prints the cached root's tar file, making it first when
# it is missing or stale (its output in LOG). Returns 1, with one line on
# standard error, when it cannot be made.
clean_root_tar() {
    local log=$1 key tar
    key=$(printf '%s\n' "$clean_root_suite" "${clean_root_tools[@]}" | md5sum | cut -c1-12)
    tar=$clean_root_cache/$clean_root_suite-minbase-$key.tar
    if [ -f "$tar" ] && [ -z "$(find "$tar" -mtime +6)" ]; then
        echo "$tar"
        return 0
    fi
    if ! command -v mmdebstrap >/dev/null; then
        echo "mmdebstrap is not installed" >&2
        return 1
    fi
    mkdir -p "$clean_root_cache" || return 1
    local include
    include=$(
        IFS=,
        echo "${clean_root_tools[*]}"
    )
    # Into a temporary name first: a run cut short leaves no half-made root.
    if ! mmdebstrap --variant=minbase --format=tar --include="$include" --quiet \
        "$clean_root_suite" "$tar.part" >"$log" 2>&1; then
        rm -f "$tar.part"
        echo "mmdebstrap could not make a $clean_root_suite root: $(tail -1 "$log")" >&2
        return 1
    fi
    rm -f "$clean_root_cache/$clean_root_suite"-minbase-*.tar
    mv "$tar.part" "$tar"
    echo "$tar"
}

# clean_root_unpack TAR DIR: a fresh copy of the root in DIR.
clean_root_unpack() {
    rm -rf "$2" && mkdir -p "$2" && tar -xf "$1" -C "$2"
}

# clean_root_run DIR COMMAND...: runs COMMAND inside the root DIR, with /proc,
# /dev and /dev/pts of this machine (bound in a mount namespace of its own, so
# nothing stays mounted once it ends) and this machine's network.
clean_root_run() {
    local dir=$1
    shift
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --mount --fork /bin/bash -c '
        dir=$1
        shift
        mount --make-rprivate / &&
            mount -t proc proc "$dir/proc" &&
            mount --rbind /dev "$dir/dev" &&
            mount -t tmpfs tmpfs "$dir/tmp" || exit 125
        exec chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LANG=C.UTF-8 "$@"' clean-root "$dir" "$@"
}
