#!/usr/bin/env bash
# The mail-merge preview's send in the built client on a virtual display with
# a window manager: a workbook of two rows (an office program's .xlsx) taken
# through 导入Excel and the file dialog, column B, a template, 预览发送 and
# 发送. Each box's text is read from its label (a triple click puts it into
# the primary selection).
#   - Every row answered "Success" with successCounts of nested tables, or
#     remainpoint of a picture read from /dev/zero: both rows go out and are
#     logged, the last box comes with the markup as its literal text, the
#     client stays under 256 MiB and idle; SIGTERM with that box up leaves it
#     for the clerk, and once it is answered the client ends with 0.
#   - The gateway holds back the first answer while SIGTERM comes, then dies
#     holding back the second: the send goes on, "与服务器数据交互失败,错误代码[-4]"
#     and the outcome box stay up through SIGHUP and SIGINT, the first row's
#     answer reaches the log, and the client ends with 0 once the boxes are
#     answered, no poster left.
#   - The X server ends while the first answer is held back: the client ends
#     with 0 after that row, its answer and a record of the row not sent in
#     the log. That row is the list's second and the sheet's third, under
#     its headings: the record names its number, 13900139000.
#   - In a session of its own: the gateway down for the first row (its boxes
#     answered once the gateway is back), the X server ended while the second
#     row's answer is held back. The log counts the second row alone as sent
#     and names the first as not sent, and its number.
# Screenshots go to <build>/screenshots.
#   preview_send_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"
copy_client "$bin" "$work" velotra.tb3
cp "$(dirname "$0")/../runtime/sheet/data/salary_office.xlsx" "$work/salary.xlsx"
unset QT_QPA_PLATFORM
# The last case ends the display itself: in_display's server, whose pid it
# sets here, reaches the session through the environment.
export work shots bin xvfb=""

session() {
  set -euo pipefail
  start_wm || return 1
  local failed=0 title="澄渊达通讯平台" gateway_pid="" frame="" preview="" _
  fail() { echo "FAIL: $*"; failed=1; }

  # A demo gateway of its own for each case, with these options.
  gateway() { start_demo_gateway "$bin" --echo --balance 100000 "$@"; }
  stop_gateway() {
    kill "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  }
  logged() { cat "$work"/log/*.txt 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' | grep -a "^发送短信" || true; }
  up() { case $(ps -o stat= -p "$client" 2>/dev/null | tr -d " ") in "" | Z*) return 1 ;; esac; }
  shot() { import -window root "$shots/preview_send_$1.png" 2>/dev/null || true; }

  showing() { timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$1"; }
  # The text of box WIN as its label holds it: a triple click on the
  # label's first line selects its paragraph, which is the whole text.
  box_text() {
    local t=""
    for _ in 1 2 3; do
      printf nothing | xclip -selection primary -i
      click_in "$1" 80 22 3
      sleep 0.5
      t=$(timeout 3 xclip -o -selection primary 2>/dev/null || true)
      [ -n "$t" ] && [ "$t" != nothing ] && break
    done
    step "box $1 says: ${t:0:80}"
    printf '%s' "$t"
  }
  answer() { focus "$1" || true; xdotool key Return; }
  # Resident memory in KiB and CPU time in clock ticks, as the client
  # holds them: under 256 MiB, and idle (less than a fifth of two seconds).
  bounded_and_idle() {
    local kib before after
    kib=$(awk '/^VmRSS/ { print $2 }' "/proc/$client/status")
    [ "$kib" -lt $((256 * 1024)) ] || fail "$1: the client holds $kib KiB"
    before=$(awk '{ print $14 + $15 }' "/proc/$client/stat")
    sleep 2
    after=$(awk '{ print $14 + $15 }' "/proc/$client/stat")
    [ $((after - before)) -lt $(($(getconf CLK_TCK) * 2 / 5)) ] || fail "$1: the client took $((after - before)) ticks in 2 s"
    step "$1: $kib KiB, $((after - before)) ticks in 2 s"
  }
  # A signal with box WIN up: the box and the client stay.
  signal_leaves() {
    step "SIG$1 with $2 up"
    kill -"$1" "$client"
    sleep 1
    showing "$2" || fail "$3: SIG$1 closed the box unread"
    up || fail "$3: the client ended on SIG$1 with a box up"
  }
  # Once the last box is answered the client ends by itself, with 0 and
  # without its poster.
  ends_cleanly() {
    local rc=0
    if ended "$client" 20; then
      wait "$client" || rc=$?
      [ "$rc" = 0 ] || fail "$1: the client ended with exit code $rc"
    else
      fail "$1: the client did not end once the send and its boxes were over"
      kill -KILL "$client" 2>/dev/null || true
      wait "$client" 2>/dev/null || true
    fi
    [ "$(posters)" = 0 ] || fail "$1: a poster was left behind"
  }

  drop_client() {
    [ -n "${client:-}" ] || return 0
    kill -KILL "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
  }
  # A fresh client logged in, the workbook imported and merged, and the
  # preview open with its two rows; sets frame and preview.
  open_preview() {
    local dialog=""
    rm -rf "$work/log"
    printf '[cfg]\r\nauto_signature=0\r\n' >"$work/velotra.ini"
    start_client || return 1
    type_login "$login"
    gone "^系统登录\$" 20 || true
    frame=$(window "^$title\$" 20)
    [ -n "$frame" ] || { echo "the frame did not open"; return 1; }
    for _ in $(seq 50); do [ "$(posters)" -gt 0 ] && break; sleep 0.1; done
    # Excel群发, then 导入Excel on the sheet that fills the frame.
    for _ in 1 2 3 4 5; do
      click_tool tool_excel || { sleep 0.5; continue; }
      sleep 1
      xdotool mousemove 1187 582 click 1
      dialog=$(window "^文件选择\$" 5)
      [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] || { echo "no file dialog from 导入Excel"; return 1; }
    focus "$dialog" || true
    xdotool type --delay 10 "$work/salary.xlsx"
    xdotool key Return
    gone "^文件选择\$" 10 || { echo "the file dialog stayed"; return 1; }
    sleep 1
    # 号码所在列: B, from its list; the template replaced by one of ASCII.
    xdotool mousemove 204 577 click 1
    sleep 0.7
    xdotool key B Return
    sleep 0.3
    xdotool mousemove 540 650 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 10 "pay [A] [C]"
    xdotool mousemove 1187 631 click 1
    preview=$(window "^预览\$" 10)
    [ -n "$preview" ] || { echo "the preview did not open"; shot no_preview; return 1; }
  }
  # 发送 and the confirmation's Yes; echoes the confirmation's id.
  send_rows() {
    local confirm
    focus "$preview" || true
    xdotool key alt+s
    confirm=$(box) || { echo "no confirmation box"; return 1; }
    answer "$confirm"
    echo "$confirm"
  }

  # Every row answered "Success", FIELD of the answers holding markup: the
  # last box shows the text EXPECTED (an extended regular expression).
  sent_with_markup() {
    local name=$1 field=$2 kind=$3 expected=$4 confirm b text
    step "case $name"
    gateway --field "$field" "$kind" || return 1
    open_preview || { fail "$name: the preview was not reached"; drop_client; stop_gateway; return 0; }
    confirm=$(send_rows) || fail "$name: nothing to confirm"
    if b=$(box 20 "$confirm"); then
      text=$(box_text "$b")
      shot "$name"
      [[ $text =~ $expected ]] || fail "$name: the last box says \"${text:0:300}\""
      bounded_and_idle "$name"
      signal_leaves TERM "$b" "$name"
      answer "$b"
    else
      fail "$name: no box after the send"
      shot "${name}_failed"
    fi
    ends_cleanly "$name"
    [ "$(sends)" = 2 ] || fail "$name: $(sends) send requests, not 2"
    [ "$(logged | grep -c 'staus\[Success\]')" = 2 ] || fail "$name: the log holds $(logged | wc -l) answers, not 2 of Success"
    stop_gateway
  }
  if [ "${LOST_AFTER_REFUSAL:-0}" = 1 ]; then
    step "case display lost after a refused row"
    local first second
    gateway --hold-send 1 "$work/release_refused" --down-while "$work/down" || return 1
    if open_preview; then
      touch "$work/down"
      sleep 0.5
      first=$(send_rows) || fail "refused: nothing to confirm"
      if first=$(box 20 "$first"); then
        [ "$(box_text "$first")" = "与服务器数据交互失败,错误代码[-2]" ] || fail "refused: no failure box for the first row"
        rm -f "$work/down"
        sleep 1
        answer "$first"
        if second=$(box 20 "$first"); then answer "$second"; else fail "refused: no box for the answer that never came"; fi
      else
        fail "refused: no box for the first row"
      fi
      for _ in $(seq 200); do [ "$(sends)" -ge 1 ] && break; sleep 0.1; done
      step "the display goes"
      kill "$xvfb"
      sleep 1
      touch "$work/release_refused"
      ends_cleanly "refused"
      [ "$(sends)" = 1 ] || fail "refused: $(sends) send requests, not 1"
      [ "$(logged | grep -c 'staus\[Success\]')" = 1 ] || fail "refused: the log holds \"$(logged)\""
      [ "$(logged | grep -a 发送中止)" = "$(printf '发送短信\t接收号码\t发送中止[显示已断开]\t已发送[1] 未发送[1] 第[1]行 (13800138000)\t合计[2]\t企业ID[1001] 帐号[demo]')" ] ||
        fail "refused: the log holds \"$(logged)\""
    else
      fail "refused: the preview was not reached"
      drop_client
    fi
    return $failed
  fi

  local tables=""
  for _ in $(seq 100); do tables+="<table><tr><td>"; done
  sent_with_markup tables successCounts tables "^发送完成,本次发送成功数\[2\] 成功短信数\[$tables\] 余额\[[0-9]+\]\$"
  sent_with_markup zero_image remainpoint zero-image "^发送完成,本次发送成功数\[2\] 成功短信数\[[0-9]+\] 余额\[<img src=\"/dev/zero\">\]\$"

  # The first answer held back while SIGTERM comes; the gateway gone while
  # it holds the second.
  step "case signal"
  local confirm b text
  gateway --hold-send 1 "$work/release" --hold-send 2 "$work/never" || return 1
  if open_preview; then
    confirm=$(send_rows) || fail "signal: nothing to confirm"
    for _ in $(seq 200); do [ "$(sends)" -ge 1 ] && break; sleep 0.1; done
    step "SIGTERM with the first answer held back"
    kill -TERM "$client"
    sleep 1
    up || fail "signal: the client ended in the middle of the send"
    touch "$work/release"
    for _ in $(seq 200); do [ "$(sends)" -ge 2 ] && break; sleep 0.1; done
    [ "$(sends)" = 2 ] || fail "signal: the send did not go on to the second row"
    step "the gateway killed holding the second answer"
    kill -KILL "$gateway_pid"
    wait "$gateway_pid" 2>/dev/null || true
    if b=$(box 20 "$confirm"); then
      text=$(box_text "$b")
      shot signal_failed_request
      [ "$text" = "与服务器数据交互失败,错误代码[-4]" ] || fail "signal: the box says \"$text\""
      signal_leaves HUP "$b" signal
      answer "$b"
      # The answer that never came is no XML either.
      if b=$(box 20 "$b"); then
        text=$(box_text "$b")
        [[ $text == 无效返回数据,错误代码* ]] || fail "signal: the box after the dropped request says \"$text\""
        answer "$b"
      else
        fail "signal: no box for the answer that never came"
      fi
      if [ -n "$b" ] && b=$(box 20 "$b"); then
        text=$(box_text "$b")
        shot signal_outcome
        [ "$text" = "存在发送失败的消息,请核实!!" ] || fail "signal: the outcome box says \"$text\""
        signal_leaves INT "$b" signal
        answer "$b"
      else
        fail "signal: no outcome box"
      fi
    else
      fail "signal: no box for the request the gateway dropped"
      shot signal_no_box
    fi
    ends_cleanly signal
    [ "$(logged)" = "$(printf '发送短信\t接收号码\t[13800138000]staus[Success] message[提交成功]')" ] ||
      fail "signal: the log holds \"$(logged)\", not the first row's answer alone"
  else
    fail "signal: the preview was not reached"
    drop_client
  fi

  # Last, as the display goes with it: the X server ended while the first
  # answer is held back. The client ends with 0 after that row, and the log
  # holds its answer and a record of the row not sent.
  step "case display lost"
  gateway --hold-send 1 "$work/release_lost" || return 1
  if open_preview; then
    send_rows >/dev/null || fail "display lost: nothing to confirm"
    for _ in $(seq 200); do [ "$(sends)" -ge 1 ] && break; sleep 0.1; done
    step "the display goes"
    kill "$xvfb"
    sleep 1
    touch "$work/release_lost"
    ends_cleanly "display lost"
    [ "$(sends)" = 1 ] || fail "display lost: $(sends) send requests, not 1"
    [ "$(logged)" = "$(printf '发送短信\t接收号码\t[13800138000]staus[Success] message[提交成功]\n发送短信\t接收号码\t发送中止[显示已断开]\t已发送[1] 未发送[1] 自第[2]行起 (13900139000)\t合计[2]\t企业ID[1001] 帐号[demo]')" ] ||
      fail "display lost: the log holds \"$(logged)\""
  else
    fail "display lost: the preview was not reached"
    drop_client
  fi
  return $failed
}
in_display 200 session
export LOST_AFTER_REFUSAL=1
in_display 200 session
echo "the preview's send showed markup as text in its last box, and went on through signals that waited for its boxes"
