#!/usr/bin/env bash
# Two clerks, two users of one group, share a program folder an administrator
# set up (mode 2775, of the group), each with the umask 022, against the demo
# gateway:
#   - the first (root here) starts the client, which makes velotra.ini, and
#     logs in, which makes log/ and the day's log;
#   - the second (user nobody, of the folder's group) then logs in on the same
#     folder: no box ("保存企业ID失败!"), the frame opens, and the day's log
#     holds her 系统登录 entry beside the first clerk's.
#   shared_folder_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"
if [ "$(id -u)" != 0 ]; then
  echo "runs the second clerk as another user, which needs root: not run"
  exit 77
fi

# Folders nobody can pass through, the program folder the group's.
chmod 755 "$work"
copy_client "$bin" "$work/prog" velotra.tb3
chgrp -R 65534 "$work/prog"
chmod 2775 "$work/prog"
mkdir -p "$work/nobody"
chown 65534:65534 "$work/nobody"
chmod 700 "$work/nobody"
start_demo_gateway "$bin"
unset QT_QPA_PLATFORM
export work shots

session() {
  set -euo pipefail
  start_wm || return 1
  umask 022
  local failed=0 title="澄渊达通讯平台"
  fail() { echo "FAIL: $*"; failed=1; }

  start_client "$work/prog" || return 1
  type_login "$login"
  gone "^系统登录\$" 20 || fail "the first clerk did not get past the login"
  [ -n "$(window "^$title\$" 5)" ] || fail "no frame for the first clerk"
  sleep 1
  kill "$client"
  wait "$client" 2>/dev/null || true
  gone "^$title\$" 10 || true
  step "velotra.ini $(stat -c %a "$work/prog/velotra.ini"), log/ $(stat -c %a "$work/prog/log")"

  # The second clerk, with the display's cookie and a runtime folder of her own.
  cp "$XAUTHORITY" "$work/nobody/auth"
  chown 65534 "$work/nobody/auth"
  XAUTHORITY="$work/nobody/auth" XDG_RUNTIME_DIR="$work/nobody" HOME="$work/nobody" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$work/prog/velotra" >"$work/client.out" 2>&1 &
  client=$!
  login=$(window "^系统登录\$")
  [ -n "$login" ] || { echo "the second clerk's login window did not open"; kill "$client"; return 1; }
  type_login "$login"
  gone "^系统登录\$" 20 || fail "the second clerk did not get past the login"
  sleep 1.5
  import -window root "$shots/shared_folder_second_clerk.png" 2>/dev/null || true
  # The frame and nothing else of her client: a box carries the frame's title.
  local shown
  shown=$(timeout 5 xdotool search --onlyvisible --pid "$client" --name "^$title\$" 2>/dev/null | wc -l || true)
  [ "$shown" = 1 ] || fail "the second clerk sees $shown windows titled $title (a box over the frame?)"
  kill "$client"
  wait "$client" 2>/dev/null || true

  local entries
  entries=$(cat "$work"/prog/log/*.txt 2>/dev/null | iconv -f GBK -t UTF-8 | grep -c "^系统登录" || true)
  [ "$entries" = 2 ] || fail "the day's log holds $entries login entries, not the two clerks'"
  return "$failed"
}
in_display 120 session
echo "the second clerk of the group logged in and logged in the folder the first made"
