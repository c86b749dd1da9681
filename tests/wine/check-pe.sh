#!/bin/bash
# SPDX-License-Identifier: MIT
# Static checks of the 32-bit Windows artefacts, which no test machine can run:
#   - gocomtest.exe and dazido.dll are PE files for i386;
#   - they need no MinGW run-time DLL (libgcc, libstdc++, libwinpthread): all linked in;
#   - dazido.dll exports exactly the plain names of dazido.h, nothing decorated;
#   - each export is __stdcall: its code returns with "ret $N", N the bytes of its
#     arguments (initcom 4, closecom 0, sendxy 8, receivexy 8, newgame 4);
#   - the program calls them as __stdcall: its function-pointer types are checked
#     by compiling a few static_asserts with the i686 compiler.
#
# Usage: check-pe.sh WIN32_BUILD_DIR SOURCE_DIR
# Exit 0 when all checks pass, 1 when one fails, 77 when there is nothing to check.
set -u
build=${1:?32-bit build folder}
source=${2:?source folder}
objdump=i686-w64-mingw32-objdump
exe=$build/bin/gocomtest.exe
dll=$build/bin/dazido.dll

failures=0
pass() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v "$objdump" >/dev/null; then
    echo "skipped: $objdump not found (Debian package binutils-mingw-w64-i686)"
    exit 77
fi
if [ ! -f "$exe" ]; then
    echo "skipped: no $exe (build the win32 preset first)"
    exit 77
fi

check_pe_file() {  # file
    local file=$1 format imports
    format=$("$objdump" -f "$file" | sed -n 's/.*file format //p')
    if [ "$format" = pei-i386 ]; then pass "$(basename "$file") is PE i386"; else
        fail "$(basename "$file") has format '$format', not pei-i386"; fi
    imports=$("$objdump" -p "$file" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')
    if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
        fail "$(basename "$file") needs MinGW run-time DLLs: $imports"
    else
        pass "$(basename "$file") imports only $imports"
    fi
}

check_pe_file "$exe"

# The Windows calls the program is made of: the console keyboard, the loader,
# and the DLL search order set at start.
kernel32=$("$objdump" -p "$exe" | sed -n '/DLL Name: KERNEL32.dll/,/^$/p' | awk 'NF == 3 {print $3}')
for call in CreateFileA CloseHandle GetNumberOfConsoleInputEvents PeekConsoleInputA \
        ReadConsoleInputA GetConsoleMode SetConsoleMode GetModuleFileNameW LoadLibraryExW \
        GetProcAddress FreeLibrary SetDllDirectoryA; do
    if grep -qx "$call" <<<"$kernel32"; then pass "gocomtest.exe calls $call"; else
        fail "gocomtest.exe does not import $call from KERNEL32.dll"; fi
done

# The program's view of the entry points: __stdcall function pointers.
compiler=$(command -v i686-w64-mingw32-g++-posix || command -v i686-w64-mingw32-g++)
if "$compiler" -std=c++17 -fsyntax-only -I "$source/src" -I "$source/dazido/include" \
        "$(dirname "$0")/stdcall_check.cpp" 2>&1; then
    pass "the program calls the entry points as __stdcall"
else
    fail "the program's entry-point types are not __stdcall"
fi

if [ ! -f "$dll" ]; then
    echo "skipped: no $dll, so its exports were not checked"
    [ $failures -eq 0 ] && exit 77 || exit 1
fi
check_pe_file "$dll"

dump=$("$objdump" -p "$dll")
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        awk '/^\t\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')
if [ "$names" = "closecom dazido_reason dazido_state dazido_version initcom newgame receivexy sendxy " ]; then
    pass "exports exactly: $names"
else
    fail "exports '$names', expected exactly 'closecom dazido_reason dazido_state dazido_version initcom newgame receivexy sendxy'"
fi

# The number in the first "[ n]" of a table line.
bracket_awk='function bracket(line) { match(line, /\[ *[0-9]+\]/); line = substr(line, RSTART, RLENGTH); gsub(/[^0-9]/, "", line); return line + 0 }'
image_base=$(awk '$1 == "ImageBase" {print $2}' <<<"$dump")
for entry in initcom:4 closecom:0 sendxy:8 receivexy:8 newgame:4 dazido_version:0 dazido_state:0 dazido_reason:0; do
    name=${entry%%:*} bytes=${entry##*:}
    # [n] name in the name table -> [n] RVA in the address table.
    index=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
            awk -v name="$name" '$NF == name { print bracket($0) } '"$bracket_awk")
    rva=$(sed -n '/^Export Address Table/,/^$/p' <<<"$dump" |
          awk -v i="$index" '/^\t\[/ && bracket($0) == i { print $(NF-2); exit } '"$bracket_awk")
    if [ -z "$index" ] || [ -z "$rva" ]; then
        fail "$name: not found in the export table"
        continue
    fi
    start=$(printf '0x%x' $((0x$image_base + 0x$rva)))
    stop=$(printf '0x%x' $((start + 0x2000)))
    # The first return of the function's code. Every return of one function
    # pops the same number of bytes, so the first one tells.
    ret=$("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" |
          awk '$2 ~ /^ret/ {print $2, $3; exit}')
    if [ "$bytes" = 0 ]; then want="ret"; else want="ret \$0x$bytes"; fi
    ret=$(echo $ret)
    if [ "$ret" = "$want" ]; then pass "$name returns with '$want'"; else
        fail "$name returns with '$ret', expected '$want' (__stdcall)"; fi
done

[ $failures -eq 0 ] && echo "all static checks passed" && exit 0
echo "$failures static check(s) failed"
exit 1
