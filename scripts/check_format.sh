#!/usr/bin/env bash
# Fails when clang-format (with the repository's .clang-format) would change a tracked C++
# file, and lists those files. Set CLANG_FORMAT to use another clang-format binary.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
  echo "check_format: $clang_format not found (scripts/bootstrap.sh installs it)" >&2
  exit 2
fi

unformatted=()
while IFS= read -r -d '' file; do
  if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.h' '*.cpp')

if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "clang-format would change these files (run: $clang_format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check_format: all files formatted"
