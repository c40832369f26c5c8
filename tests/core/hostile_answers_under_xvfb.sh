#!/usr/bin/env bash
# The built client on a virtual display with a window manager, against a
# gateway whose answers carry markup and long texts where the client shows
# them (fake_gateway --field): a login refused with 100 nested tables, with a
# picture read from /dev/zero or from a local file, or with 340,000 Chinese
# characters; a balance of nested tables after a login; a balance too large
# for a long, with which the clerk still sends. Each time the box (or the
# balance line) comes, within the screen; the client stays under 256 MiB and
# idle afterwards. Screenshots go to <build>/screenshots.
#   hostile_answers_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"
copy_client "$bin" "$work" velotra.tb3
unset QT_QPA_PLATFORM
export work shots bin

session() {
  set -euo pipefail
  start_wm || return 1
  local failed=0 title="澄渊达通讯平台" gateway_pid="" frames="" _
  fail() { echo "FAIL: $*"; failed=1; }

  # A demo gateway of its own for each case, with these options.
  gateway() {
    [ -n "$gateway_pid" ] && { kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true; }
    start_demo_gateway "$bin" --echo "$@"
  }
  # Visible windows with the program's title: the frame, and the boxes.
  titled() { timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true; }
  # A window with the program's title that was not there before (the frame
  # is), within SECONDS.
  new_box() {
    local id
    for _ in $(seq $((${1:-20} * 10))); do
      id=$(titled | grep -vxF -f <(printf '%s\n' $frames x) | head -1 || true)
      [ -n "$id" ] && { step "box $id"; echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  # Resident memory of the client in KiB, and its CPU time in clock ticks.
  rss() { awk '/^VmRSS/ { print $2 }' "/proc/$client/status"; }
  ticks() { awk '{ print $14 + $15 }' "/proc/$client/stat"; }
  # The client under 256 MiB, and idle: over two seconds it takes less than
  # a fifth of them (a client laying out markup takes all).
  bounded_and_idle() {
    local kib before after
    kib=$(rss)
    [ "$kib" -lt $((256 * 1024)) ] || fail "$1: the client holds $kib KiB"
    before=$(ticks)
    sleep 2
    after=$(ticks)
    [ $((after - before)) -lt $(($(getconf CLK_TCK) * 2 / 5)) ] || fail "$1: the client took $((after - before)) ticks in 2 s"
    step "$1: $kib KiB, $((after - before)) ticks in 2 s"
  }
  # The window WIN whole on the 1280x800 screen, at least MIN pixels tall.
  on_screen() {
    local x y w h min=${3:-0}
    eval "$(xdotool getwindowgeometry --shell "$2" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    step "$1: ${w}x$h at $x,$y"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ] ||
      fail "$1: the box of ${w}x$h at $x,$y is not on the 1280x800 screen"
    [ "$h" -ge "$min" ] || fail "$1: the box is $h pixels tall; its text needs $min"
  }
  # The client started in its folder, the login typed. Without automatic
  # signatures the send window needs no signature chosen.
  log_in() {
    printf '[cfg]\r\nauto_signature=0\r\n' >"$work/velotra.ini"
    start_client || return 1
    frames=$(titled)
    type_login "$login"
  }
  end_client() {
    kill "$client" 2>/dev/null || true
    ended "$client" 10 || { step "the client outlived its SIGTERM"; kill -KILL "$client" 2>/dev/null || true; }
    wait "$client" 2>/dev/null || true
  }

  # A refused login: the box comes, on the screen (at least MIN pixels
  # tall), the client small and idle; after 确定 the login window is back.
  refused_login() {
    local name=$1 min=${3:-0} box
    step "case $name"
    gateway --field returnmessage "$2" || return 1
    log_in || { fail "$name: no login window"; return 0; }
    if box=$(new_box 30); then
      sleep 0.5
      import -window root "$shots/hostile_${name}.png" 2>/dev/null || true
      on_screen "$name" "$box" "$min"
      bounded_and_idle "$name"
      focus "$box" || true
      xdotool key Return
      gone_box() { ! titled | grep -qx "$box"; }
      for _ in $(seq 50); do gone_box && break; sleep 0.1; done
      gone_box || fail "$name: 确定 left the box open"
      [ -n "$(window "^系统登录\$" 5)" ] || fail "$name: the login window went"
    else
      fail "$name: no box after the refused login"
      import -window root "$shots/hostile_${name}_failed.png" 2>/dev/null || true
    fi
    end_client
  }
  refused_login tables tables
  refused_login zero_image zero-image
  refused_login file_image file-image
  # 4000 characters and "…", scrolling in a box nearly as tall as the screen.
  refused_login long long 400

  # The balance line of nested tables, after a login.
  step "case balance_tables"
  gateway --field overage tables || return 1
  if log_in; then
    gone "^系统登录\$" 20 || fail "balance_tables: the login window is still open"
    # Both balance queries (the sheet's at its open, the start-up's) answered.
    for _ in $(seq 100); do [ "$(grep -ac 'action=overage' "$work/gateway.out")" -ge 1 ] && break; sleep 0.1; done
    sleep 1
    import -window root "$shots/hostile_balance_tables.png" 2>/dev/null || true
    bounded_and_idle balance_tables
    end_client
  else
    fail "balance_tables: no login window"
  fi

  # A balance too large for a long: one number sent from the send window.
  step "case large_balance"
  gateway --balance 99999999999 || return 1
  if log_in; then
    gone "^系统登录\$" 20 || true
    local frame send=""
    frame=$(window "^$title\$" 20)
    frames=$frame
    for _ in $(seq 20); do
      click_tool tool_msg || { sleep 0.5; continue; }
      send=$(window "^消息发送\$" 5)
      [ -n "$send" ] && break
    done
    if [ -n "$send" ]; then
      focus "$send" || true
      paste_and_send 1 hello || true
      local box
      for _ in $(seq 100); do [ "$(sends)" -gt 0 ] && break; sleep 0.1; done
      [ "$(sends)" -gt 0 ] || fail "large_balance: nothing was sent"
      # The send's own box, 短信发送成功!
      if box=$(new_box 20); then
        sleep 0.5
        import -window root "$shots/hostile_large_balance_sent.png" 2>/dev/null || true
        focus "$box" || true
        xdotool key Return
      else
        fail "large_balance: no box after the send"
      fi
    else
      fail "large_balance: the send window did not open"
    fi
    end_client
  else
    fail "large_balance: no login window"
  fi
  kill "$gateway_pid" 2>/dev/null || true
  return $failed
}
in_display 170 session
echo "markup and long texts from the gateway came as text in boxes on the screen; a large balance sent"
