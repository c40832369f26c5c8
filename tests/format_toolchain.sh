#!/usr/bin/env bash
# scripts/format.sh lays the tree out with clang-format 14 only: another
# version, or none, is named in one line and fails with exit code 2 before
# any file is looked at, so a wrong formatter never rewrites the tree. The
# line goes to standard error, where a caller that keeps the output (a
# hook, a CI log filter) still shows it.
#   format_toolchain.sh <source folder>
set -u
format=${1:?source folder}/scripts/format.sh
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

# stub <file> <version line>: a formatter that only answers --version and
# notes every other call in $stubs/calls.
stub() {
  printf '#!/bin/sh\nif [ "$1" = --version ]; then echo "%s"; exit 0; fi\necho "$@" >>"%s/calls"\n' \
    "$2" "$stubs" >"$1"
  chmod +x "$1"
}
stub "$stubs/clang-format-19" "Debian clang-format version 19.1.7 (3+b1)"
stub "$stubs/clang-format-14" "Debian clang-format version 14.0.6"
mkdir "$stubs/path"
stub "$stubs/path/clang-format-14" "Ubuntu clang-format version 19.1.1 (1ubuntu1)"

wrong19="format: expected clang-format 14, found 19 (scripts/setup.sh installs clang-format-14)"
missing="format: expected clang-format 14, found nothing (scripts/setup.sh installs clang-format-14)"
bad=0
# case: formatter, PATH, argument, expected exit code, expected refusal on
# standard error ("" for any output).
cases=(
  "$stubs/clang-format-19|$PATH|--check|2|$wrong19"
  "$stubs/clang-format-19|$PATH||2|$wrong19"
  "$stubs/absent/clang-format-14|$PATH|--check|2|$missing"
  # Without the variable the pinned name is called, whatever else the PATH holds.
  "|$stubs/path:$PATH|--check|2|$wrong19"
  "$stubs/clang-format-14|$PATH|--check|0|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r formatter path arg want_rc want_out <<<"$c"
  rm -f "$stubs/calls"
  settings=(-u VELOTRA_CLANG_FORMAT)
  [ -z "$formatter" ] || settings=(VELOTRA_CLANG_FORMAT="$formatter")
  out=$(env "${settings[@]}" PATH="$path" "$format" $arg 2>"$stubs/err")
  rc=$?
  err=$(cat "$stubs/err")
  if [ "$rc" != "$want_rc" ] || { [ -n "$want_out" ] && { [ "$err" != "$want_out" ] || [ -n "$out" ]; }; }; then
    echo "FAIL (${formatter:-default} $arg): exit $rc, said on standard output:"
    echo "$out"
    echo "and on standard error:"
    echo "$err"
    bad=1
  fi
  # A refused formatter is asked its version only; the pinned one does the work.
  if [ "$want_rc" = 2 ] && [ -e "$stubs/calls" ]; then
    echo "FAIL (${formatter:-default} $arg): the refused formatter was run: $(head -n 1 "$stubs/calls")"
    bad=1
  fi
  if [ "$want_rc" = 0 ] && ! grep -q -- --dry-run "$stubs/calls" 2>/dev/null; then
    echo "FAIL (${formatter:-default} $arg): the formatter never checked a file"
    bad=1
  fi
done

# The files looked at: the tracked ones and the new ones git does not
# ignore, so a new source is checked before its first `git add`; not an
# ignored one, nor a tracked one deleted since.
tree="$stubs/tree"
mkdir -p "$tree/scripts"
cp "$format" "$tree/scripts/"
git -C "$tree" init -q
printf 'ignored.cpp\n' >"$tree/.gitignore"
touch "$tree/tracked.cpp" "$tree/gone.h" "$tree/new.cpp" "$tree/ignored.cpp"
git -C "$tree" add .gitignore tracked.cpp gone.h
rm "$tree/gone.h"
rm -f "$stubs/calls"
VELOTRA_CLANG_FORMAT="$stubs/clang-format-14" "$tree/scripts/format.sh" --check >/dev/null 2>&1
looked=$(tr ' ' '\n' <"$stubs/calls" 2>/dev/null | grep -v '^-' | sort | tr '\n' ' ')
if [ "$looked" != "new.cpp tracked.cpp " ]; then
  echo "FAIL: --check looked at [$looked], not the tracked and the new source"
  bad=1
fi
[ "$bad" = 0 ] && echo "format.sh names a wrong or missing clang-format in one line, and checks new sources"
exit $bad
