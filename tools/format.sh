#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ file of the tree in the house style of .clang-format, with
# braces around every single-statement body.
#   tools/format.sh           rewrites the files
#   tools/format.sh --check   lists the files that differ, fails if any does
# Debian 12's clang-format (14) rejects InsertBraces, so clang-format-15 adds
# the braces first and clang-format 14 has the last word on everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && check=1
style=$(mktemp)
trap 'rm -f "$style"' EXIT
{ grep -v '^#' .clang-format; echo "InsertBraces: true"; } >"$style"
differ=0
while IFS= read -r -d '' f; do
    formatted=$(clang-format-15 --style="file:$style" "$f" | clang-format --style=file --assume-filename="$f")
    if [ "$formatted" != "$(cat "$f")" ]; then
        if ((check)); then
            echo "$f"
            differ=1
        else
            printf '%s\n' "$formatted" >"$f"
        fi
    fi
done < <(git ls-files -z '*.cpp' '*.h')
exit $differ
