#!/usr/bin/env bash
# The accessibility bench twice on a virtual display: with the bridge off,
# then with the desktop's accessibility bus enabled (its registry up) and
# the bench's own client registered on it.
#   send_list_accessibility_bench.sh <build folder> [benchmark options]
set -euo pipefail
build=${1:?build folder}
shift
bench="$build/bench/send_list_accessibility_bench"
export QT_QPA_PLATFORM=xcb
echo "--- bridge off"
xvfb-run -a "$bench" "$@"
echo "--- bridge on, a client listening"
xvfb-run -a dbus-run-session -- sh -c '
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
  exec "$0" "$@"' "$bench" "$@" 2> >(grep -v "fd limit\|dbus-daemon" >&2)
