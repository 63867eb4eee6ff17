#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from what clang-format makes of it
# (.clang-format at the root). Run scripts/check_format.sh --fix to format them in place.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/kestrion-format.$$; then
  grep -E "^[^ ].*(warning|error):" /tmp/kestrion-format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /'
  rm -f /tmp/kestrion-format.$$
  echo "Run scripts/check_format.sh --fix and commit the result." >&2
  exit 1
fi
rm -f /tmp/kestrion-format.$$
echo "Formatting: ${#files[@]} files as .clang-format asks."
