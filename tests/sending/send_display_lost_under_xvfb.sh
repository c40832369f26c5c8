#!/usr/bin/env bash
# The display lost during a send (the X server gone under the client, as a
# logout or a dropped remote session takes it), in the built client after a
# login against the demo gateway, on a virtual display with a window manager.
#   - 12000 numbers, three batches: the gateway holds the first batch's
#     answer while the X server ends. The client ends with exit code 0 after
#     that one batch, and the day's log holds its answer and a record of the
#     8000 numbers not sent, from row 4001 on (13800004000), by the clerk
#     who logged in.
#   - 4000 numbers, one request: the X server ends while "短信发送成功!" is up,
#     unanswered. The log holds the send's answer all the same.
#   - 12000 numbers again, the gateway down for the first batch (its failure
#     box answered once the gateway is back), the X server gone while the
#     gateway holds the second batch's answer: the log counts as sent only
#     the second batch's 4000 rows, and names rows 1-4000 and 8001-12000 as
#     not sent, with the numbers that bound them.
#   send_display_lost_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"

copy_client "$bin" "$work" velotra.tb3
printf '[cfg]\r\nauto_signature=0\r\n' >"$work/velotra.ini"
start_demo_gateway "$bin" --echo --balance 100000 --hold-send 1 "$work/release" --hold-send 3 "$work/release" \
  --down-while "$work/down"
unset QT_QPA_PLATFORM
# The session ends the display itself: in_display's server, whose pid it
# sets here, reaches the session through the environment.
export work shots xvfb=""

# Logs in, sends NUMBERS numbers from the send window and ends the X server
# once WHEN says the send has got there; then lets the held answer go.
send_and_lose_display() {
  set -euo pipefail
  start_wm || return 1
  start_client || return 1
  local failed=0 title="澄渊达通讯平台" frame send="" b _ rc
  fail() { echo "FAIL: $*"; failed=1; }

  open_send_window "$login" || { kill "$client"; return 1; }
  local before
  before=$(sends)
  local before_confirm=""
  [ "$WHEN" = refused ] && before_confirm='touch "$work/down"; sleep 0.5'
  paste_and_send "$NUMBERS" hello "$before_confirm" || fail "no confirmation box"
  case $WHEN in
    held) # the first batch at the gateway, its answer held back
      for _ in $(seq 300); do [ "$(sends)" -gt "$before" ] && break; sleep 0.1; done
      [ "$(sends)" -gt "$before" ] || fail "the first batch never went out" ;;
    box) # the send's status box up
      b=$(box 30) || fail "no box after the send" ;;
    refused) # the first batch refused, the second's answer held back
      sleep 0.5
      b=$(box 30) || fail "no failure box for the first batch"
      rm -f "$work/down"
      sleep 1
      focus "$b" || true
      xdotool key Return
      for _ in $(seq 300); do [ "$(sends)" -gt "$before" ] && break; sleep 0.1; done
      [ "$(sends)" -gt "$before" ] || fail "the second batch never went out" ;;
  esac
  step "the display goes"
  kill "$xvfb"
  sleep 1
  touch "$work/release"
  if ended "$client" 30; then
    rc=0
    wait "$client" || rc=$?
    [ "$rc" = 0 ] || fail "the client ended with exit code $rc"
  else
    fail "the client did not end without its display"
    kill -9 "$client"
  fi
  [ "$(sends)" = $((before + 1)) ] || fail "$(($(sends) - before)) send requests, not 1"
  return $failed
}

logged() { cat "$work"/log/*.txt 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' | grep -a "^发送短信" || true; }
failed=0
# The day's log against the entries CASE should have left (printf's format).
log_holds() {
  local expected
  expected=$(printf "$2")
  [ "$(logged)" = "$expected" ] && return 0
  echo "FAIL: $1: the log holds"
  logged
  failed=1
}

export NUMBERS=12000 WHEN=held
in_display 120 send_and_lose_display || failed=1
log_holds "batches" '发送短信\tstaus[Success] message[提交成功]\t合计[4000]\n发送短信\t发送中止[显示已断开]\t已发送[4000] 未发送[8000] 自第[4001]行起 (13800004000)\t合计[12000]\t企业ID[1001] 帐号[demo]'

rm -f "$work"/log/*.txt
export NUMBERS=4000 WHEN=box
in_display 120 send_and_lose_display || failed=1
log_holds "one request" '发送短信\tstaus[Success] message[提交成功]\t合计[4000]'

# The gateway's second hold (its third send request seen) waits for the file anew.
rm -f "$work"/log/*.txt "$work/release"
export NUMBERS=12000 WHEN=refused
in_display 120 send_and_lose_display || failed=1
log_holds "a refused first batch" '发送短信\tstaus[Success] message[提交成功]\t合计[4000]\n发送短信\t发送中止[显示已断开]\t已发送[4000] 未发送[8000] 第[1]-[4000]行 (13800000000-13800003999) 第[8001]-[12000]行 (13800008000-13800011999)\t合计[12000]\t企业ID[1001] 帐号[demo]'
[ "$failed" = 0 ] || { report; exit 1; }
echo "a send cut short by a lost display leaves its answers and what it did not send in the log"
