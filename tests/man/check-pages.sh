#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the manual pages the build made in PAGE_DIR:
# 1. each page: mandoc -T lint and groff -man -ww report nothing, and man
#    renders it without a warning (where man is installed);
# 2. dazido(3) holds every word of the manual text in HEADER (its comments),
#    as often as the header does: the page is made from the header, and this
#    catches a shape of text the generator would drop;
# 3. gocomtest(1) names every variable of the header's ENVIRONMENT list;
# 4. in dazido(3) each variable of the header's ENVIRONMENT list is a tag
#    of its own (a long name must not turn its entry into an example).
# Exit status: 0 clean, 1 a check failed, 77 mandoc missing (skipped).
# Usage: check-pages.sh PAGE_DIR HEADER
set -u
dir=$1
header=$2
if ! command -v mandoc >/dev/null; then
    echo "SKIPPED: mandoc is not installed (Debian package mandoc)"
    exit 77
fi
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

pages=$(ls "$dir"/*.[1-8] 2>/dev/null)
for page in gocomtest.1 dazido.3; do
    [ -f "$dir/$page" ] || fail "$dir/$page was not built"
done
for page in $pages; do
    name=$(basename "$page")
    out=$(mandoc -T lint "$page" 2>&1)
    [ -z "$out" ] || fail "mandoc -T lint $name:
$out"
    if command -v groff >/dev/null; then
        out=$(groff -man -ww -z "$page" 2>&1)
        [ -z "$out" ] || fail "groff -ww $name:
$out"
    fi
    if command -v man >/dev/null; then
        out=$(MANWIDTH=80 man --warnings -l -P cat "$page" 2>&1 >/dev/null)
        [ -z "$out" ] || fail "man --warnings -l $name:
$out"
        lines=$(MANWIDTH=80 man -l -P cat "$page" 2>/dev/null | wc -l)
        [ "$lines" -gt 20 ] || fail "man -l $name rendered $lines lines"
    fi
    echo "checked $name"
done

# Words, one per line, lower case, counted.
words() { tr -c 'A-Za-z0-9_\n' '\n' | tr '[:upper:]' '[:lower:]' | grep -v '^$' | sort | uniq -c; }
comments=$(grep -v 'SPDX-License-Identifier' "$header" | awk '/\/\*/{inside=1} inside{print} /\*\//{inside=0}' | sed 's,^ *\(/\*\|\*/\|\*\),,')
text=$(mandoc -T ascii -O width=1000 "$dir/dazido.3" | sed 's/.\x08//g')
work=$(mktemp -d "${TMPDIR:-/tmp}/gocomtest-man-XXXXXX")
printf '%s\n' "$comments" | words >"$work/header-words"
printf '%s\n' "$text" | words >"$work/page-words"
missing=$(awk 'NR == FNR { have[$2] = $1; next } ($2 in have) == 0 || have[$2] < $1 { print $2 " (" $1 " in the header, " ($2 in have ? have[$2] : 0) " on the page)" }' \
    "$work/page-words" "$work/header-words")
rm -rf "$work"
[ -z "$missing" ] || fail "dazido(3) lacks words of dazido.h's manual text:
$missing"

# The variables that start a line of the header's ENVIRONMENT list, and the
# tags of the page's ENVIRONMENT section.
listed=$(printf '%s\n' "$comments" | sed -n '/^ *ENVIRONMENT/,/^ *[A-Z][A-Z ]*$/p' |
    sed -n 's/^   \(DAZIDO_[A-Z_<>n]*\).*/\1/p' | sed 's/[<=].*//' | sort -u)
tags=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$dir/dazido.3" | sed -n '/^\.TP$/{n;p}' |
    sed 's/\\f[BIR]//g; s/\\-/-/g' | grep -o '^DAZIDO_[A-Z_]*' | sort -u)
for variable in $listed; do
    printf '%s\n' "$tags" | grep -qx "$variable" ||
        fail "dazido(3): $variable is not a tag of the ENVIRONMENT list (its entry lost its shape)"
done
[ -n "$listed" ] || fail "found no variables in the header's ENVIRONMENT list"
for variable in $listed; do
    grep -q "$variable" "$dir/gocomtest.1" || fail "gocomtest(1) does not name $variable, which dazido.h documents"
done
[ $failed -eq 0 ] && echo "the manual pages are clean"
exit $failed
