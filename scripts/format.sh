#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format describes them.
#   scripts/format.sh          rewrites the files the formatter would change
#   scripts/format.sh --check  lists them and fails, changing nothing
# The files are the ones git tracks and the new ones it does not ignore,
# so a source is checked before its first `git add` (outside a checkout,
# every .cpp and .h below the source folder but the build folders).
#
# The layout is clang-format 14's, the one scripts/setup.sh installs: other
# versions lay out some lines otherwise, so the tree passes with one version
# only. VELOTRA_CLANG_FORMAT names the program (default clang-format-14);
# when it is missing or of another major version, the script says so in
# one line on standard error and fails with exit code 2, checking and
# changing nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1

wanted=14
formatter=${VELOTRA_CLANG_FORMAT:-clang-format-$wanted}
# "Debian clang-format version 14.0.6", "clang-format version 19.1.7 (...)"
found=$("$formatter" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p' | head -n 1) || true
if [ "$found" != "$wanted" ]; then
  echo "format: expected clang-format $wanted, found ${found:-nothing} (scripts/setup.sh installs clang-format-$wanted)" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A tracked file deleted from the worktree is no source to lay out.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
    while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "${VELOTRA_JOBS:-$(nproc)}" -n 20 "$formatter" -i
  exit 0
fi

# --dry-run names each place it would change; one line a file is enough.
unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "${VELOTRA_JOBS:-$(nproc)}" -n 20 "$formatter" --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "The formatter would change these files (scripts/format.sh lays them out):"
  echo "$unformatted"
  exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"
