#!/usr/bin/env bash
# The day's log named where the clerk or an administrator finds it, on the
# real client against the demo gateway, with a window manager:
#   - the day's log cannot be written (its name is a folder's): after the
#     login the box "日志写入失败:" names it by its path on this system
#     ($work/log/<day>.txt), not the program's "\...\log\<day>.txt";
#   - a day's log past 4 MiB, of entries of several lines, in 发送日志: the
#     first line names the file by that path, and the part shown starts with
#     an entry's stamp lines.
# Screenshots go to <build>/screenshots.
#   log_paths_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"
day=$(date +%F)
export day

session() {
  set -euo pipefail
  start_wm || return 1
  local title="澄渊达通讯平台" frame="" b text viewer y _
  stop() { kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true; }
  # Line Y of box WIN's text as its label holds it: a triple click on a
  # line selects it.
  box_line() {
    local t=""
    for _ in 1 2 3; do
      printf nothing | xclip -selection primary -i
      click_in "$1" 80 "$2" 3
      sleep 0.5
      t=$(timeout 3 xclip -o -selection primary 2>/dev/null || true)
      [ -n "$t" ] && [ "$t" != nothing ] && break
    done
    step "box $1 says: ${t:0:120}"
    printf '%s' "$t"
  }

  # The day's name taken by a folder: the login's entry is lost.
  mkdir -p "$work/log/$day.txt"
  start_client || return 1
  frame=$(window "^$title\$" 5)
  type_login "$login"
  b=$(box 30 "$frame") || { echo "no box after the login"; stop; return 1; }
  text=$(for y in 22 40 58; do box_line "$b" $y | tr -d '\r'; echo; done)
  import -window root "$shots/log_paths_lost_entry.png" 2>/dev/null || true
  stop
  local want
  want=$(printf '日志写入失败:\n%s\n请检查该文件及其文件夹的写入权限。' "$work/log/$day.txt")
  [ "$text" = "$want" ] || { printf 'the lost-log box says:\n%s\nnot:\n%s\n' "$text" "$want"; return 1; }

  # A day's log of about 5 MiB: entries of three lines and about 2.6 KB.
  rmdir "$work/log/$day.txt"
  awk -v day="$day" 'BEGIN {
    stars = "***************************************"
    pad = sprintf("%3000s", ""); gsub(/ /, "x", pad)
    for (i = 0; i < 2000; ++i)
      printf "%s\r\n******* %s 09:30:00.000 *******\r\n%s\r\nsend\tstatus[Success]\r\nbatch %d\r\n%s\r\n\r\n",
        stars, day, stars, i, substr(pad, 1, 2000 + i % 7 * 150)
  }' >"$work/log/$day.txt"
  start_client || return 1
  frame=$(window "^$title\$" 5)
  type_login "$login"
  gone "^系统登录\$" 20 || true
  for _ in $(seq 20); do
    click_tool tool_logging || { sleep 0.5; continue; }
    viewer=$(window "^发送日志\$" 5)
    [ -n "$viewer" ] && break
  done
  [ -n "${viewer:-}" ] || { echo "the log viewer did not open"; stop; return 1; }
  import -window root "$shots/log_paths_viewer.png" 2>/dev/null || true
  # The edit holds the focus at opening: all of its text to the clipboard.
  focus "$viewer" || true
  printf nothing | xclip -selection clipboard -i
  xdotool key ctrl+a ctrl+c
  sleep 1
  timeout 5 xclip -o -selection clipboard 2>/dev/null | head -n 3 | tr -d '\r' >"$work/shown.txt" || true
  stop
  local first stamp
  first=$(sed -n 1p "$work/shown.txt")
  [ "$first" = "……此前的日志未显示，请在日志文件中查看: $work/log/$day.txt" ] ||
    { echo "the viewer's first line: $first"; return 1; }
  [ "$(sed -n 2p "$work/shown.txt")" = "***************************************" ] &&
    stamp=$(sed -n 3p "$work/shown.txt") && [[ "$stamp" =~ ^\*{7}\ $day\ [0-9:.]{12}\ \*{7}$ ]] ||
    { echo "the part shown does not start with an entry:"; cat "$work/shown.txt"; return 1; }
}
in_display 120 session
echo "the lost-log box and the log viewer name the day's log by its path on this system"
