#!/usr/bin/env bash
# in_display's own rules, with sessions that fail on purpose: a session one
# of whose programs could not open the display is started again on a new
# display, at most three tries in all; any other failure is not retried; the
# display and what the session left running end with it.
#   xsession_test.sh
set -euo pipefail
. "$(dirname "$0")/xsession.sh"
work=$(mktemp -d)
pids=()
trap 'rm -rf "$work"' EXIT

# Each session notes its try and its display, then fails as its case says.
refused_once() {
  echo "$DISPLAY" >>"$work/tries"
  [ "$(wc -l <"$work/tries")" -gt 1 ] && return 0
  echo "qt.qpa.xcb: could not connect to display $DISPLAY"
  return 1
}
openbox_refused() {
  echo "$DISPLAY" >>"$work/tries"
  echo "Openbox-Message: Failed to open the display from the DISPLAY environment variable." >"$work/openbox.out"
  return 1
}
plain_failure() {
  echo "$DISPLAY" >>"$work/tries"
  return 3
}
leaves_a_child() {
  echo "$DISPLAY" >>"$work/tries"
  sleep 300 &
  echo $! >"$work/child"
}

failed=0
# session, exit code expected, tries expected
while read -r fn want tries; do
  rm -f "$work/tries" "$work/child"
  rc=0
  in_display 60 "$fn" >"$work/out" 2>&1 || rc=$?
  got=$(wc -l <"$work/tries")
  if [ "$rc" != "$want" ] || [ "$got" != "$tries" ]; then
    echo "FAIL: $fn ended with $rc after $got tries, not $want after $tries"
    cat "$work/out"
    failed=1
  fi
  if kill -0 "$xvfb" 2>/dev/null; then
    echo "FAIL: $fn left its display server running"
    failed=1
  fi
  if [ -s "$work/child" ] && ! ended "$(cat "$work/child")" 5; then
    echo "FAIL: $fn left a process running"
    kill "$(cat "$work/child")"
    failed=1
  fi
done <<'EOF'
refused_once 0 2
openbox_refused 1 3
plain_failure 3 1
leaves_a_child 0 1
EOF
[ "$failed" = 0 ] && echo "refused displays retried, other failures not; the display and the session's processes end with it"
exit "$failed"
