#!/usr/bin/env bash
# Configures and builds velotra into build/ (or $VELOTRA_BUILD_DIR), with
# $VELOTRA_JOBS compilers at once (default: every core): everything, or the
# targets named.
#   scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELOTRA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${VELOTRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${VELOTRA_JOBS:-$(nproc)}" ${1:+--target "$@"}
