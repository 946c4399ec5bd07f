#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Fails, naming the files, where clang-format with the committed .clang-format would change
# a C++ source. Fix them with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
    echo "check-format: clang-format is missing" >&2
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
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: clang-format would change ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format: ${#sources[@]} sources as clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1) formats them"
