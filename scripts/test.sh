#!/usr/bin/env bash
# Installs what is missing, checks that the sources are laid out as
# .clang-format says (scripts/format.sh), builds, and runs every test
# headless; then the whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (its own build folder, any finding fails; the virtual-display tests, whose
# timing the sanitizers' slowness decides, run in the first build only), and a
# short run of every fuzz target (scripts/fuzz.sh; VELOTRA_FUZZ_SECONDS each,
# 15 by default).
#   scripts/test.sh [ctest options, e.g. -R <regex> or -E <regex>]
# Every phase runs even when an earlier one failed; the last lines give each
# phase's outcome, and the exit code is not 0 when any failed.
# VELOTRA_JOBS: how many compilers and tests run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${VELOTRA_JOBS:-$(nproc)}
export VELOTRA_JOBS=$jobs

# Qt warns at every start without a runtime folder of the user's own (as
# root, or with no login session): the tests get a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

phases=()
failed=0
# run_phase NAME COMMAND...: runs COMMAND and notes how it ended.
run_phase() {
  local name=$1 rc=0
  shift
  echo "=== $name"
  "$@" || rc=$?
  if [ "$rc" = 0 ]; then
    phases+=("$name: passed")
  else
    phases+=("$name: FAILED (exit code $rc)")
    failed=1
  fi
}

suite() {
  ./scripts/build.sh &&
    QT_QPA_PLATFORM=offscreen ctest --test-dir "${VELOTRA_BUILD_DIR:-build}" --output-on-failure -j "$jobs" "$@"
}

# intercept_tls_get_addr=0: the leak check otherwise walks a freed block of a
# library's thread-local storage at exit and crashes there (seen after a frame
# with a sheet had opened), reporting no leak at all.
sanitizer_suite() {
  local asan=${VELOTRA_SANITIZE_BUILD_DIR:-build-asan}
  VELOTRA_BUILD_DIR=$asan VELOTRA_CMAKE_ARGS="${VELOTRA_CMAKE_ARGS:-} -DVELOTRA_SANITIZE=ON" ./scripts/build.sh &&
    QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan" --output-on-failure -j "$jobs" -E "_under_xvfb$" "$@"
}

run_phase "format check" ./scripts/format.sh --check
run_phase "suite" suite "$@"
run_phase "sanitizer suite" sanitizer_suite "$@"
run_phase "fuzz runs" ./scripts/fuzz.sh -t "${VELOTRA_FUZZ_SECONDS:-15}"

echo "=== outcome"
printf '%s\n' "${phases[@]}"
exit "$failed"
