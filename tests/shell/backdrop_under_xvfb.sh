#!/usr/bin/env bash
# The built client on a virtual display with a window manager: clicks on
# the background sheet (single and double, beside the mail-merge sheet,
# restored and minimised) leave the mail-merge sheet and the corner text
# in front of it. Screenshots go to <build>/screenshots.
#   backdrop_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"

session() {
  set -euo pipefail
  fail() { echo "$1"; import -window root "$shots/backdrop_under_xvfb_failed.png" 2>/dev/null || true; return 1; }
  # Pixels of a colour in a picture.
  count() { convert "$1" -fuzz 20% -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:round(mean*w*h)]" info:; }
  # The screen's part where the mail-merge sheet showed (or its icon).
  sheet_part() { import -window root -crop "$area" +repage "$work/$1.png"; }
  same() { [ "$(compare -metric AE -fuzz 5% "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]; }

  start_wm || fail "openbox did not start"
  "$work/velotra" >"$work/client.out" 2>&1 &
  local client=$!
  local login
  login=$(window "系统登录")
  [ -n "$login" ] || fail "the login window did not open"
  type_login "$login"
  gone "系统登录" 20 || fail "the login window is still open"
  sleep 1.5

  click_tool tool_excel || fail "no tool Excel群发 on the command bar"
  sleep 1.5
  import -window root "$shots/backdrop_sheet_open.png"

  # Clicks on the background, single and double, at a few places; the
  # sheet's part of the screen and the corner text stay as they were.
  clicks_leave_all_in_front() {
    local state=$1 at
    sheet_part "${state}_before"
    for at in "1000 600" "1100 250" "1000 600"; do
      xdotool mousemove $at click 1
      sleep 0.3
      xdotool mousemove $at click --repeat 2 --delay 80 1
      sleep 0.3
    done
    sleep 0.5
    # Checked from the session's own copy: another run of the suite may be
    # writing the screenshots folder's at the same time.
    import -window root "$work/after_clicks_$state.png"
    cp "$work/after_clicks_$state.png" "$shots/backdrop_after_clicks_$state.png"
    sheet_part "${state}_after"
    same "${state}_before" "${state}_after" || fail "clicks on the background sheet covered the $state mail-merge sheet"
    [ "$(count "$work/after_clicks_$state.png" "#00FFFF")" -gt 50 ] ||
      fail "clicks on the background sheet covered the corner text ($state sheet)"
  }

  # Minimised (its title bar's first button): its icon at the client's bottom left.
  xdotool mousemove 1225 90 click 1
  sleep 1
  local area="400x120+0+640"
  clicks_leave_all_in_front minimised

  # Restored through its tool and made smaller from its bottom right corner.
  click_tool tool_excel || fail "no tool Excel群发 on the command bar"
  sleep 1
  xdotool mousemove 1274 774 mousedown 1 mousemove 1000 600 sleep 0.2 mousemove 700 420 sleep 0.2 mouseup 1
  sleep 1
  area="680x320+0+80"
  clicks_leave_all_in_front restored
  kill "$client"
  wait "$client" 2>/dev/null || true
  echo "clicks on the background sheet left the mail-merge sheet, minimised and restored, and the corner text in front"
}
export work shots
in_display 100 session
