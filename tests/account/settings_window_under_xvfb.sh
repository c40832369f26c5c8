#!/usr/bin/env bash
# The settings window on a virtual display with a window manager, in the
# built client after a login against the demo gateway:
#   - Tab walks from the tab bar through the account page and on to 设置S and
#     关闭C: a Space there saves (velotra.ini changes) or closes without a save;
#   - the window manager's minimise (openbox offers it, though the window has
#     no minimise box) leaves the window in front, answering its keys, and the
#     frame's tools work again once it has closed.
# The screen after the minimise is kept in the build's screenshots folder as
# settings_minimised_under_xvfb.png.
#   settings_window_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"

session() {
  set -euo pipefail
  start_wm || return 1
  start_client || return 1
  local failed=0 set
  fail() { echo "FAIL: $*"; failed=1; }
  ini() { md5sum <"$work/velotra.ini"; }
  open_settings() {
    click_tool tool_setting || return 1
    set=$(window "^参数设置\$")
    [ -n "$set" ] || return 1
    focus "$set" || true
    sleep 0.5
  }
  # From the tab bar, which has the focus at the opening: a new ID typed,
  # then on with Tab to the button $1 tabs after the ID, pressed with Space.
  press_after_tabs() {
    xdotool key Tab; sleep 0.2
    xdotool type --delay 20 "2002"; sleep 0.2
    for _ in $(seq "$1"); do xdotool key Tab; sleep 0.2; done
    xdotool key space
  }

  type_login "$login"
  gone "^系统登录\$" 20 || true
  sleep 1.5

  local before
  before=$(ini)
  open_settings || { echo "the settings window did not open"; kill "$client"; return 1; }
  press_after_tabs 4 # 帐号 密码 查询余额 设置S
  if gone "^参数设置\$" 5; then
    [ "$(ini)" != "$before" ] || fail "Tab then Space closed the window without a save: not 设置S"
  else
    fail "Tab never reached 设置S"
    xdotool key Escape
  fi

  before=$(ini)
  open_settings || { echo "the settings window did not open again"; kill "$client"; return 1; }
  press_after_tabs 5
  if gone "^参数设置\$" 5; then
    [ "$(ini)" = "$before" ] || fail "Tab then Space saved: not 关闭C"
  else
    fail "Tab never reached 关闭C"
    xdotool key Escape
  fi

  # Minimised by the window manager, the window comes back in front.
  open_settings || { echo "the settings window did not open a third time"; kill "$client"; return 1; }
  xdotool windowminimize "$set"
  sleep 1
  import -window root "$shots/settings_minimised_under_xvfb.png"
  if xprop -id "$set" WM_STATE | grep -q Iconic; then
    fail "the settings window stayed minimised"
    xdotool mousemove 600 400 click 1; sleep 1
  fi
  [ "$(timeout 3 xdotool getactivewindow 2>/dev/null || true)" = "$set" ] || fail "the settings window is not in front after the minimise"
  xdotool key Escape
  gone "^参数设置\$" 5 || fail "Esc did not close the settings window after the minimise"
  sleep 0.5
  # The frame answers again: its tool opens the window once more.
  if open_settings; then
    xdotool key Escape
    gone "^参数设置\$" 5 || true
  else
    fail "the frame's tool did nothing after the minimised window closed"
  fi

  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  return $failed
}
in_display 120 session
echo "Tab reaches 设置S and 关闭C; a minimised settings window comes back in front"
