#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Fails, naming the files, where clang-format with the committed .clang-format would change
# a C++ source. Fix them with: clang-format-19 -i FILE...
#
# One major version only: each release of clang-format lays out some constructs its own way
# (14 and 19 disagree on a for loop's wrapped condition and on a chain of calls), so a check
# run with whichever one a machine has passes on one Debian and fails on the other. Debian 12
# and Debian 13 both carry clang-format-19 (19.1.7) in their main archives.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-19
command -v "$format" >/dev/null || {
    echo "check-format: $format is missing" >&2
    exit 1
}
# The sources git knows (and new ones it does not ignore); outside a checkout (an unpacked
# tarball, or no git at all), every C++ source of the tree's own folders.
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
    mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
[ ${#sources[@]} -gt 0 ] || {
    echo "check-format: no sources found to check" >&2
    exit 1
}
unformatted=()
for file in "${sources[@]}"; do
    "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: clang-format would change ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format: ${#sources[@]} sources as clang-format $("$format" --version | grep -o '[0-9][0-9.]*' | head -n 1) formats them"
