#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds examples/client.c twice, as its users would:
#   A  with pkg-config against the build tree (PKG_CONFIG_PATH=<build>/dazido,
#      which finds dazido-uninstalled.pc);
#   B  with CMake (find_package(dazido), dazido::dazido) against a
#      `cmake --install` of the build into a folder of its own, which also
#      proves that the install works after a plain build;
# then A listens and plays Black, B connects and plays White, and both must
# tell the same story: three stones each, two passes, "both sides passed".
# Usage: client_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_C_FLAGS]
# Exit status: 0 passed, 1 failed, 77 pkg-config missing (skipped).
set -uo pipefail
build=$1 source=$2 cc=$3 extra=${4:-}
read -ra extra_flags <<<"$extra"
if ! command -v pkg-config >/dev/null; then
    echo "SKIPPED: pkg-config is not installed"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dazido-example-XXXXXX")
pids=()
# shellcheck disable=SC2317 # run by the trap
finish() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# A: pkg-config against the build tree.
flags=$(PKG_CONFIG_PATH=$build/dazido pkg-config --cflags --libs dazido) ||
    fail "pkg-config found no dazido in $build/dazido"
for word in $flags; do
    case $word in
    -I* | -L*)
        [ -d "${word:2}" ] || fail "pkg-config gives $word, a folder that does not exist"
        ;;
    esac
done
read -ra flags <<<"$flags"
"$cc" -std=c99 -D_DEFAULT_SOURCE -Wall -Wextra -Werror "${extra_flags[@]}" -o "$work/client-a" \
    "$source/examples/client.c" "${flags[@]}" >"$work/cc.log" 2>&1 ||
    fail "the example built with pkg-config: $(cat "$work/cc.log")"

# B: an install, and CMake against it.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install after a build: $(tail -5 "$work/install.log")"
[ -f "$work/prefix/share/doc/gocomtest/examples/client.c" ] ||
    fail "the install has no share/doc/gocomtest/examples/client.c"
cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $extra" \
    >"$work/cmake.log" 2>&1 || fail "configuring the example with find_package(dazido): $(tail -5 "$work/cmake.log")"
cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 ||
    fail "building the example with CMake: $(tail -10 "$work/cmake.log")"
# Read whole before it is searched: grep -q stopping early would end ldd by
# SIGPIPE, which pipefail counts as a failure.
loads=$(ldd "$work/cmake-build/client")
grep -q "$work/prefix/" <<<"$loads" ||
    fail "the CMake-built client does not load the installed library: $loads"

# The game. A's listen may find its port taken: then another port.
export DAZIDO_TIMEOUT=30
for _ in 1 2 3 4 5; do
    port=$((26000 + (RANDOM % 1000)))
    DAZIDO_PORT9=unused "$work/client-a" "listen:127.0.0.1:$port" 1 >"$work/a.out" 2>"$work/a.err" &
    a=$!
    pids=("$a")
    listening=no
    for _ in $(seq 100); do
        grep -q "listening on 127.0.0.1:$port" "$work/a.err" && listening=yes && break
        kill -0 "$a" 2>/dev/null || break
        sleep 0.1
    done
    [ $listening = yes ] && break
    wait "$a"
done
[ "$listening" = yes ] || fail "A never listened: $(cat "$work/a.out" "$work/a.err")"
"$work/cmake-build/client" "tcp:127.0.0.1:$port" 2 >"$work/b.out" 2>"$work/b.err"
b_status=$?
wait "$a"
a_status=$?
pids=()

# shellcheck disable=SC2034 # read below as ${!expected}
expected_a="step 1: we play 4 4
step 2: the peer plays 16 16
step 3: we play 16 4
step 4: the peer plays 4 16
step 5: we play 10 10
step 6: the peer plays 10 16
step 7: we play 0 0
step 8: the peer plays 0 0"
# shellcheck disable=SC2034 # read below as ${!expected}
expected_b="step 1: the peer plays 4 4
step 2: we play 16 16
step 3: the peer plays 16 4
step 4: we play 4 16
step 5: the peer plays 10 10
step 6: we play 10 16
step 7: the peer plays 0 0
step 8: we play 0 0"
version=$(sed -n '1s/^gocomtest (\([^)]*\)).*/\1/p' "$source/debian/changelog")
for side in a b; do
    out=$(cat "$work/$side.out")
    expected=expected_$side
    status=${side}_status
    if [ "$(head -1 <<<"$out")" != "dazido $version" ] ||
        [ "$(sed -n '2,9p' <<<"$out")" != "${!expected}" ] ||
        [[ "$(tail -1 <<<"$out")" != "the game has ended: both sides passed"* ]] ||
        [ "${!status}" != 0 ]; then
        echo "--- A (pkg-config, listening, Black): status $a_status"
        cat "$work/a.out" "$work/a.err"
        echo "--- B (CMake, connecting, White): status $b_status"
        cat "$work/b.out" "$work/b.err"
        fail "side $side did not play the game as expected"
    fi
done
echo "the example client, built with pkg-config and with CMake, played a game over TCP against itself"
