#!/usr/bin/env bash
# A termination signal while the send window sends in batches, in the built
# client after a login against the demo gateway, with real boxes on a
# virtual display with a window manager. The gateway keeps the answer to
# the second of two batches back while SIGTERM comes: the client stays up
# and the batch goes out; SIGHUP while "短信发送完成,请核实!" is up leaves the
# box for the clerk; once it is answered the client ends with exit code 0,
# both answers in the log and no poster left in the program folder.
#   send_signal_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"

copy_client "$bin" "$work" velotra.tb3
printf '[cfg]\r\nauto_signature=0\r\n' >"$work/velotra.ini"
start_demo_gateway "$bin" --echo --balance 100000 --hold-send 2 "$work/release"
unset QT_QPA_PLATFORM
export work shots

session() {
  set -euo pipefail
  start_wm || return 1
  start_client || return 1
  local failed=0 title="澄渊达通讯平台" frame send="" b _ rc
  fail() { echo "FAIL: $*"; failed=1; }
  up() { case $(ps -o stat= -p "$client" 2>/dev/null | tr -d " ") in "" | Z*) return 1 ;; esac; }

  open_send_window "$login" || { kill "$client"; return 1; }
  for _ in $(seq 50); do [ "$(posters)" -gt 0 ] && break; sleep 0.1; done
  [ "$(posters)" -gt 0 ] || fail "no poster was saved to check by"

  # 8000 numbers through 引入复制: two batches.
  paste_and_send 8000 hello || fail "no confirmation box"
  for _ in $(seq 300); do [ "$(sends)" -ge 2 ] && break; sleep 0.1; done
  [ "$(sends)" -ge 2 ] || fail "the second batch never went out"

  step "SIGTERM during the second batch"
  kill -TERM "$client"
  sleep 1
  up || fail "the client ended during the send"
  touch "$work/release"
  if b=$(box 30); then
    step "box after the send: $b"
    import -window root "$shots/send_signal_box.png" 2>/dev/null || true
    step "SIGHUP with the box up"
    kill -HUP "$client"
    sleep 1
    timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$b" ||
      fail "the signal closed the box \"短信发送完成,请核实!\" unread"
    up || fail "the client ended with the box up"
    focus "$b" || true
    xdotool key Return
  else
    fail "no box \"短信发送完成,请核实!\" after the send"
  fi
  if ended "$client" 20; then
    rc=0
    wait "$client" || rc=$?
    [ "$rc" = 0 ] || fail "the client ended with exit code $rc"
  else
    fail "the client did not end once the send was over"
    kill -9 "$client"
  fi
  [ "$(sends)" = 2 ] || fail "$(sends) send requests, not 2"
  local logged
  logged=$(cat "$work"/log/*.txt 2>/dev/null | iconv -f GBK -t UTF-8 | grep -c "发送短信" || true)
  [ "$logged" = 2 ] || fail "$logged answers in the log, not 2"
  [ "$(posters)" = 0 ] || fail "a poster was left behind"
  return $failed
}
in_display 140 session
echo "a signal during a send waits for it and its box; the client then ends as its frame's close does"
