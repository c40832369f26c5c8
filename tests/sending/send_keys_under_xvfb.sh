#!/usr/bin/env bash
# The send window's accelerators while a send in batches goes out, with real
# keys on a virtual display with a window manager, in the built client after
# a login against the demo gateway. The gateway keeps the answer to the
# second batch back while a clerk clicks into the message and presses
# Alt+S, Alt+S and Alt+C: 发送 and 关闭 are disabled then, so the keys do
# nothing, and the next send carries the message as it was typed, without
# the letters. Then Alt letters of no button, and an Alt+Y pressed twice at
# the confirmation box, leave the message as it was too.
#   send_keys_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"

copy_client "$bin" "$work" velotra.tb3
# Without automatic signatures the content is the message alone.
printf '[cfg]\r\nauto_signature=0\r\n' >"$work/velotra.ini"
start_demo_gateway "$bin" --echo --balance 100000 --hold-send 2 "$work/release" --hold-send 9 "$work/release_third"
unset QT_QPA_PLATFORM
export work shots

session() {
  set -euo pipefail
  start_wm || return 1
  start_client || return 1
  local failed=0 title="澄渊达通讯平台" frame send="" _
  fail() { echo "FAIL: $*"; failed=1; }
  wait_sends() {
    local _
    for _ in $(seq 300); do
      [ "$(sends)" -ge "$1" ] && return 0
      sleep 0.1
    done
    step "$(sends) send requests, not $1"
    return 1
  }
  # Return in the box ($1 names it), which must come; true once it has gone.
  answer_box() {
    local b _
    b=$(box) || { fail "no box \"$1\""; return 1; }
    step "box \"$1\": $b"
    focus "$b" || true
    xdotool key Return
    for _ in $(seq 100); do
      timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$b" || return 0
      sleep 0.1
    done
    fail "the box \"$1\" did not close"
    return 1
  }

  # A send of the list as it stands, by Alt+S from the send window, answered
  # Yes; $1 names it, $2 is the count of send requests once it has gone out.
  send_again() {
    focus "$send" || true
    xdotool key alt+s
    answer_box "确定要执行发送操作吗？" || true
    wait_sends "$2" || fail "the $1 send did not go out"
    answer_box "短信发送完成,请核实!" || true
  }
  # The content the N-th send request carried.
  content() { grep -a "action=send" "$work/gateway.out" | sed -n "$1p" | grep -ao 'content=[^&]*' || true; }

  open_send_window "$login" || { kill "$client"; return 1; }

  # 12001 numbers through 引入复制 (four batches), then the message typed
  # and sent with Alt+S.
  paste_and_send 12001 hello || fail "no confirmation box"
  wait_sends 2 || fail "the second batch never went out"

  # The client waits for the second answer: what is pressed now is handled
  # between two batches, with 发送 and 关闭 disabled.
  click_in "$send" 216 131
  xdotool key alt+s alt+s alt+c
  # A round trip to the server, which has then handed the keys on.
  timeout 5 xdotool getwindowfocus >/dev/null || true
  touch "$work/release"
  wait_sends 4 || fail "the send did not go on after the second batch"
  answer_box "短信发送完成,请核实!" || true
  xdotool search --onlyvisible --name "^消息发送\$" >/dev/null 2>&1 || fail "the send window closed during the send"

  # The next send carries the message as it stands.
  send_again second 8
  local first second
  first=$(content 1)
  second=$(content 5)
  [ "$first" = "content=hello" ] || fail "the first send carried \"$first\", not content=hello"
  [ "$second" = "content=hello" ] || fail "after Alt+S, Alt+S and Alt+C during the send, the next one carried \"$second\", not content=hello"

  # Alt letters that no button has type nothing; an Alt+Y pressed twice at
  # the confirmation box answers it, and the second press, which lands in
  # the message once the box has gone, types nothing either.
  click_in "$send" 216 131
  xdotool key alt+q alt+f alt+y alt+n alt+1 alt+shift+y
  xdotool key alt+s
  local b
  if b=$(box); then
    step "box for the doubled Alt+Y: $b"
    focus "$b" || true
    # The first batch of the send waits for the gateway meanwhile.
    xdotool key alt+y
    wait_sends 9 || fail "the third send did not start"
    xdotool key alt+y
    timeout 5 xdotool getwindowfocus >/dev/null || true
    sleep 0.3
    touch "$work/release_third"
  else
    fail "no confirmation box for the third send"
  fi
  wait_sends 12 || fail "the third send did not go out"
  answer_box "短信发送完成,请核实!" || true
  # What the second Alt+Y left in the message goes out with the next send.
  send_again fourth 16
  local third fourth
  third=$(content 9)
  fourth=$(content 13)
  [ "$third" = "content=hello" ] || fail "after Alt letters of no button, the third send carried \"$third\", not content=hello"
  [ "$fourth" = "content=hello" ] || fail "after a doubled Alt+Y, the fourth send carried \"$fourth\", not content=hello"
  import -window root "$shots/send_keys_after_alt_letters.png" 2>/dev/null || true

  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  return $failed
}
in_display 130 session
echo "the accelerators of disabled buttons do nothing while a send goes out; Alt letters never type"
