#!/usr/bin/env bash
# Installs what is missing, builds the client and the demo gateway, starts
# the gateway on a free loopback port and the client against it. Without a
# display the client runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# What it starts, and no more: the client with the pictures and the layout
# beside it, and the demo gateway. The tests and benches, two thirds of a
# full build, come with scripts/build.sh or scripts/test.sh.
./scripts/build.sh velotra res_files fake_gateway
build=${VELOTRA_BUILD_DIR:-build}
bin="$PWD/$build/bin"

# Qt warns at every start without a runtime folder of the user's own (as
# root, or with no login session): the client gets a private one, as the
# tests do.
runtime_dir=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR="$runtime_dir"
fi

# Port 0: the gateway binds a free port and prints its address first.
out=$(mktemp)
"$bin/fake_gateway" --demo --port 0 >"$out" &
gateway=$!
trap 'kill "$gateway" 2>/dev/null || true; rm -f "$out"; [ -z "$runtime_dir" ] || rm -rf "$runtime_dir"' EXIT
url=""
for _ in $(seq 100); do
  url=$(head -n 1 "$out" | grep -Eo '^http://127\.0\.0\.1:[0-9]+/' || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the demo gateway did not start" >&2; exit 1; }

export VELOTRA_URL="$url"
export VELOTRA_WEBURL="$url"
echo "demo gateway at $VELOTRA_URL (any enterprise ID, account and password log in)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a "$bin/velotra"
else
  "$bin/velotra"
fi
