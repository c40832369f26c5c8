#!/usr/bin/env bash
# The built client ended by the desktop on a virtual display with a window
# manager, against the demo gateway: SIGTERM with the frame up after a login,
# SIGINT at the login window, SIGHUP with the settings window (modal) open;
# then the display lost without a signal (the X server ended under it).
# Each time the client ends with exit code 0, as closing its frame does, and
# leaves no poster (the background sheet's downloaded picture) in the
# program folder.
#   signal_end_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"

session() {
  set -euo pipefail
  start_wm || return 1
  local failed=0 sig rc
  fail() { echo "FAIL: $*"; failed=1; }
  for sig in TERM INT HUP; do
    step "SIG$sig"
    if [ "$sig" = INT ]; then
      # A shell starts a background job with SIGINT ignored, which the client
      # leaves so; a terminal's Ctrl+C reaches a program started in front.
      env --default-signal=INT "$work/velotra" >"$work/client.out" 2>&1 &
      client=$!
      login=$(window "^系统登录\$")
      [ -n "$login" ] || { echo "the login window did not open"; kill "$client"; return 1; }
    else
      start_client || return 1
    fi
    # The poster is fetched once the frame is up.
    local _
    for _ in $(seq 50); do [ "$(posters)" -gt 0 ] && break; sleep 0.1; done
    [ "$(posters)" -gt 0 ] || fail "SIG$sig: no poster was saved to check by"
    case $sig in
      TERM)
        type_login "$login"
        gone "^系统登录\$" 20 || true
        sleep 1 ;;
      HUP)
        type_login "$login"
        gone "^系统登录\$" 20 || true
        sleep 1.5
        click_tool tool_setting || fail "SIG$sig: no tool 参数设置"
        [ -n "$(window "^参数设置\$")" ] || fail "SIG$sig: the settings window did not open" ;;
    esac
    kill -s "$sig" "$client"
    if ended "$client" 20; then
      rc=0
      wait "$client" || rc=$?
      [ "$rc" = 0 ] || fail "SIG$sig: the client ended with exit code $rc"
    else
      fail "SIG$sig: the client did not end"
      kill -9 "$client"
    fi
    [ "$(posters)" = 0 ] || fail "SIG$sig: a poster was left behind: $(find "$work" -maxdepth 1 -name '*.jpg')"
    find "$work" -maxdepth 1 -name '*.jpg' -delete
  done
  return $failed
}
in_display 120 session

# The display lost without a signal first (the X server gone, as a logout
# may take it): the client ends as its frame's close does all the same.
lost() {
  local rc=0 _
  start_display || return 1
  QT_QPA_PLATFORM=xcb "$work/velotra" >"$work/client.out" 2>&1 &
  client=$!
  for _ in $(seq 100); do [ "$(posters)" -gt 0 ] && break; sleep 0.1; done
  [ "$(posters)" -gt 0 ] || { echo "FAIL: lost display: no poster was saved to check by"; rc=1; }
  step "the display goes"
  stop_display
  if ended "$client" 20; then
    wait "$client" || { echo "FAIL: lost display: the client ended with exit code $?"; rc=1; }
  else
    echo "FAIL: lost display: the client did not end"
    kill -9 "$client"
    rc=1
  fi
  [ "$(posters)" = 0 ] || { echo "FAIL: lost display: a poster was left behind"; rc=1; }
  [ "$rc" = 0 ] || report
  return $rc
}
lost
echo "ended by SIGTERM, SIGINT and SIGHUP, and by a lost display, as by the frame's close, leaving no poster"
