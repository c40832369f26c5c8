#!/usr/bin/env bash
# Two clients started in one program folder (a shortcut pressed twice), on a
# virtual display with a window manager, against the demo gateway:
#   - both log in, and both store the credentials in the one velotra.ini;
#   - the settings window is opened in each, and only then 甲签名 is added in
#     the first and 乙签名 in the second: the list stored holds both, and the
#     second window shows the first one's signature too;
#   - 删除签名 in the first window (opened before 乙签名 was added) takes its
#     chosen signature only, and 乙签名 stays;
#   - velotra.ini keeps one [cfg] and one [mobile].
#   two_clients_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"

session() {
  set -euo pipefail
  start_wm || return 1
  local failed=0 a b set_a set_b
  fail() { echo "FAIL: $*"; failed=1; }
  # The stored list, as UTF-8.
  stored() { grep -a '^signature=' "$work/velotra.ini" | tr -d '\r' | iconv -f GBK -t UTF-8 | sed 's/^signature=//'; }
  # The first visible window of process PID whose title matches TITLE.
  window_of() {
    local id="" _
    for _ in $(seq 100); do
      id=$(timeout 5 xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1 || true)
      [ -n "$id" ] && break
      sleep 0.1
    done
    step "window \"$2\" of $1: ${id:-none}"
    echo "$id"
  }
  # Logs in the client just started and opens its settings window on the
  # signature page; echoes the settings window's id.
  log_in_and_open_settings() {
    local pid=$1 frame set
    type_login "$login" >&2
    gone "^系统登录\$" 20 || true
    sleep 1.5
    frame=$(window_of "$pid" "通讯平台")
    [ -n "$frame" ] && focus "$frame" >&2 || true
    sleep 0.5
    click_tool tool_setting || { echo "no tool 参数设置 on the command bar of $pid" >&2; return 1; }
    set=$(window_of "$pid" "^参数设置\$")
    [ -n "$set" ] || { echo "the settings window of $pid did not open" >&2; return 1; }
    focus "$set" >&2 || true
    sleep 0.5
    xdotool key ctrl+Tab
    sleep 0.5
    echo "$set"
  }
  # Adds SIGNATURE through the dialog of settings window WIN of process PID.
  add_signature() {
    local win=$1 pid=$2 dialog
    focus "$win" || true
    printf '%s' "$3" | xclip -selection clipboard -i
    click_in "$win" 69 315
    dialog=$(window_of "$pid" "^签名\$")
    [ -n "$dialog" ] || { fail "the signature dialog of $pid did not open"; return 0; }
    focus "$dialog" || true
    sleep 0.3
    xdotool key ctrl+v; sleep 0.3
    xdotool key alt+o
    gone "^签名\$" 10 || fail "the signature dialog of $pid did not close"
    sleep 0.5
  }

  start_client || return 1
  a=$client
  set_a=$(log_in_and_open_settings "$a") || { kill "$a"; return 1; }
  start_client || { kill "$a"; return 1; }
  b=$client
  set_b=$(log_in_and_open_settings "$b") || { kill "$a" "$b"; return 1; }
  step "both settings windows open: $set_a of $a, $set_b of $b"

  add_signature "$set_a" "$a" 甲签名
  [ "$(stored)" = "澄渊达;甲签名" ] || fail "after 甲签名 in the first client the stored list reads \"$(stored)\""
  add_signature "$set_b" "$b" 乙签名
  [ "$(stored)" = "澄渊达;甲签名;乙签名" ] ||
    fail "after 乙签名 in the second client the stored list reads \"$(stored)\", not \"澄渊达;甲签名;乙签名\""
  import -window "$set_b" "$shots/two_clients_second.png" 2>/dev/null || true

  # The first window still shows 澄渊达;甲签名: its first entry chosen and removed.
  focus "$set_a" || true
  click_in "$set_a" 49 100
  sleep 0.3
  click_in "$set_a" 192 315
  sleep 1
  [ "$(stored)" = "甲签名;乙签名" ] ||
    fail "after 删除签名 in the first client the stored list reads \"$(stored)\", not \"甲签名;乙签名\""
  import -window "$set_a" "$shots/two_clients_first.png" 2>/dev/null || true

  local cfg mobile key
  cfg=$(grep -ac '^\[cfg\]' "$work/velotra.ini" || true)
  mobile=$(grep -ac '^\[mobile\]' "$work/velotra.ini" || true)
  [ "$cfg" = 1 ] && [ "$mobile" = 1 ] || fail "velotra.ini holds $cfg [cfg] and $mobile [mobile] sections"
  for key in userid account password; do
    grep -aq "^$key=[0-9]" "$work/velotra.ini" || fail "velotra.ini lost [cfg] $key"
  done

  kill "$a" "$b" 2>/dev/null || true
  wait "$a" "$b" 2>/dev/null || true
  [ "$failed" = 0 ] || { echo "--- velotra.ini"; iconv -f GBK -t UTF-8 "$work/velotra.ini" | tr -d '\r'; }
  return $failed
}
in_display 150 session
echo "two clients of one folder each add a signature and neither loses the other's; one [cfg], credentials kept"
