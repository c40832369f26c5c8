#!/usr/bin/env bash
# Two clerks, two users of one group, share a program folder set up as the
# README says: root, the administrator, installs it with its install lines
# (the programs and res/ root's, the folder and log/ the group's, 3775),
# and each clerk, under the umask 022, starts the launcher, against the
# demo gateway:
#   - the first (nobody) logs in, which makes velotra.ini, and the day's log;
#   - the second (uid 65533, no name) then logs in on the same folder: no box
#     ("保存企业ID失败!"), the frame opens, and the day's log holds her
#     系统登录 entry beside the first clerk's;
#   - neither can move root's client away;
#   - the first puts a program of hers in the folder and names it in
#     [cfg] run: the second's launcher never starts it (a box says why), the
#     first's own launcher does; named root's client again, the second's
#     launcher starts it.
# Both clerks are of the group 65533 ("clerks"); no user or group is added
# to the system. Needs root: exits 77 (skipped) otherwise.
#   shared_folder_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_xvfb_test "$@"
if [ "$(id -u)" != 0 ]; then
  echo "sets up the folder as root and runs two clerks as other users, which needs root: skipped"
  exit 77
fi

clerks=65533
# The package as the administrator unpacks it; the folders above the
# program folder root's, as /srv is.
chmod 755 "$work"
pkg="$work/package"
copy_client "$bin" "$pkg" velotra.tb3 dorvane
mkdir -m 755 "$work/srv"
prog="$work/srv/velotra"
# The README's install lines, with the group's number for its name.
(
  cd "$pkg"
  install -d -o root -g "$clerks" -m 3775 "$prog" "$prog/log"
  install -o root -g root -m 755 velotra dorvane "$prog/"
  install -o root -g root -m 644 velotra.tb3 "$prog/"
  install -d -o root -g root -m 755 "$prog/res"
  install -o root -g root -m 644 res/* "$prog/res/"
)
# Where a program that ran leaves its mark, whoever ran it.
mkdir -m 1777 "$work/marks"
for u in 65534 65533; do
  mkdir -p "$work/home$u"
  chown "$u" "$work/home$u"
  chmod 700 "$work/home$u"
done
start_demo_gateway "$bin"
unset QT_QPA_PLATFORM
export work shots prog clerks

session() {
  set -euo pipefail
  start_wm || return 1
  umask 022
  local failed=0 title="澄渊达通讯平台" started=()
  fail() { echo "FAIL: $*"; failed=1; }
  # The clients the launcher starts are in sessions of their own: ended here
  # whatever becomes of the session.
  trap 'for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

  # as_clerk UID GID COMMAND...: COMMAND as that clerk of the group, with
  # the display's cookie and a home and runtime folder of her own.
  as_clerk() {
    local uid=$1 gid=$2
    shift 2
    cp "$XAUTHORITY" "$work/home$uid/auth"
    chown "$uid" "$work/home$uid/auth"
    XAUTHORITY="$work/home$uid/auth" XDG_RUNTIME_DIR="$work/home$uid" HOME="$work/home$uid" \
      setpriv --reuid="$uid" --regid="$gid" --groups="$clerks" "$@"
  }
  # launch UID GID: the clerk starts the launcher, which ends at once.
  launch() {
    as_clerk "$1" "$2" "$prog/dorvane" >>"$work/launcher.out" 2>&1 &
    launcher=$!
  }
  # A clerk's login through the launcher, to the frame and nothing else of
  # her client: a box carries the frame's title.
  clerk_logs_in() {
    local who=$1 login pid shown
    launch "$2" "$3"
    login=$(window "^系统登录\$")
    [ -n "$login" ] || { fail "no login window for $who"; return 0; }
    pid=$(xdotool getwindowpid "$login")
    started+=("$pid")
    type_login "$login"
    gone "^系统登录\$" 20 || fail "$who did not get past the login"
    [ -n "$(window "^$title\$" 5)" ] || fail "no frame for $who"
    sleep 1.5
    shown=$(timeout 5 xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | wc -l || true)
    [ "$shown" = 1 ] || fail "$who sees $shown windows titled $title (a box over the frame?)"
    kill "$pid"
    ended "$pid" 10 || fail "the client of $who did not end"
    gone "^$title\$" 10 || true
  }

  clerk_logs_in "the first clerk" 65534 65534
  step "velotra.ini $(stat -c '%U:%g %a' "$prog/velotra.ini"), log/ $(stat -c %a "$prog/log")"
  clerk_logs_in "the second clerk" 65533 65532
  import -window root "$shots/shared_folder_second_clerk.png" 2>/dev/null || true
  local entries
  entries=$(cat "$prog"/log/*.txt 2>/dev/null | iconv -f GBK -t UTF-8 | grep -c "^系统登录" || true)
  [ "$entries" = 2 ] || fail "the day's log holds $entries login entries, not the two clerks'"

  if as_clerk 65534 65534 mv "$prog/velotra" "$prog/velotra.moved" 2>/dev/null; then
    fail "a clerk moved root's client away"
  fi

  # The first clerk's own program, named for everyone in [cfg] run.
  as_clerk 65534 65534 sh -c 'printf "#!/bin/sh\ntouch \"%s/ran.\$(id -u)\"\n" "$1" >"$2" && chmod 755 "$2"' \
    sh "$work/marks" "$prog/velotra_66"
  cp "$prog/velotra.ini" "$work/velotra.ini.kept"
  as_clerk 65534 65534 sh -c 'sed "s/^\[cfg\]\r\{0,1\}\$/&\nrun=velotra_66\r/" "$1" >"$1.new" && cat "$1.new" >"$1"' \
    sh "$prog/velotra.ini"
  grep -q "^run=velotra_66" "$prog/velotra.ini" || { sed -i '$a[cfg]\r\nrun=velotra_66\r' "$prog/velotra.ini"; }

  launch 65533 65532
  local box
  box=$(window "^提示\$" 20)
  if [ -n "$box" ]; then
    import -window root "$shots/shared_folder_refused.png" 2>/dev/null || true
    close_window "$box" || true
  else
    fail "no box at the second clerk's launcher"
  fi
  ended "$launcher" 10 || fail "the second clerk's launcher did not end"
  sleep 1
  [ ! -e "$work/marks/ran.65533" ] || fail "the second clerk ran the first clerk's program"

  launch 65534 65534
  local _
  for _ in $(seq 100); do [ -e "$work/marks/ran.65534" ] && break; sleep 0.1; done
  [ -e "$work/marks/ran.65534" ] || fail "the first clerk's launcher did not start her own program"
  [ -z "$(window "^提示\$" 1)" ] || fail "a box at the first clerk's launcher"

  # Root's client again, as the administrator sets it back.
  cat "$work/velotra.ini.kept" >"$prog/velotra.ini"
  launch 65533 65532
  local login pid
  login=$(window "^系统登录\$")
  if [ -n "$login" ]; then
    pid=$(xdotool getwindowpid "$login")
    started+=("$pid")
    kill "$pid"
  else
    fail "root's client did not start for the second clerk"
  fi
  return "$failed"
}
in_display 140 session
echo "two clerks logged in on the folder set up as the README says; another clerk's program never ran"
