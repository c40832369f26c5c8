# Sourced by the tests that drive the built programs on a virtual display.
# Every wait here is bounded, and every step is written to $work/steps.log
# with the time of day, so a session that fails or overruns says where it
# stood.
#   begin_xvfb_test BIN           what every *_under_xvfb.sh opens with: sets
#                                 bin (BIN, the program folder) and shots (the
#                                 build's screenshots folder), brings in
#                                 demo_gateway.sh and starts the work folder
#   begin_client_test BIN         the same for a test of the built client
#                                 against the demo gateway: the client copied
#                                 into $work, the gateway started, Qt left to
#                                 the display, work and shots exported for
#                                 the session
#   in_display SECONDS FUNCTION   runs FUNCTION on a virtual display of its
#                                 own, with these helpers (and demo_gateway.sh's)
#                                 and Qt programs
#                                 shown there (QT_QPA_PLATFORM=xcb); ends it
#                                 after SECONDS
#   step TEXT                     notes a step in the step log
#   start_wm                      openbox, returned once it manages windows;
#                                 false, saying so, when it does not come up
#   window TITLE [SECONDS]        id of the first visible window whose title
#                                 matches TITLE (a regular expression), or ""
#   gone TITLE [SECONDS]          true once no window's title matches TITLE
#   focus WIN                     true once WIN holds the keyboard focus
#   start_client [FOLDER]         starts FOLDER/velotra (default: $work),
#                                 its output into $work/client.out; sets
#                                 client (its pid) and login (the login
#                                 window's id), or kills it and is false when
#                                 no login window opens
#   close_window WIN              closes WIN as its close box would, through
#                                 the window manager (needs start_wm)
#   ended PID [SECONDS]           true once process PID has ended
#   type_login WIN                types the demo gateway's credentials into
#                                 the login window WIN, Enter after each
#   open_send_window WIN          logs in at WIN, waits for the frame ($title)
#                                 and opens 消息发送 from its command bar;
#                                 sets frame and send, or is false
#   click_tool NAME               clicks the frame's command-bar tool whose
#                                 picture is res/NAME.png (needs ImageMagick);
#                                 false when no tool shows it
#   click_in WIN X Y [COUNT]      COUNT clicks (default 1) at X Y of the
#                                 window WIN's client area
#   box [SECONDS [OLD...]]        id of a message box: a window titled $title
#                                 other than $frame and the windows OLD,
#                                 within SECONDS (default 20); false when none
#   paste_and_send COUNT TEXT [CMD]  in the send window $send: COUNT numbers
#                                 pasted by 引入复制, TEXT typed as the message,
#                                 Alt+S and the confirmation answered (CMD run
#                                 just before, while the box is up); false
#                                 when no confirmation box comes
#   sends                         how many send requests the demo gateway had
#   posters                       how many posters lie in the program folder
#   report                        what the programs and the gateway printed

xsession_lib=${BASH_SOURCE[0]}

begin_xvfb_test() {
  bin=${1:?bin folder}
  shots="$(cd "$bin/.." && pwd)/screenshots"
  mkdir -p "$shots"
  . "$(dirname "$xsession_lib")/demo_gateway.sh"
  start_work_folder
}

begin_client_test() {
  begin_xvfb_test "$@"
  copy_client "$bin" "$work" velotra.tb3
  start_demo_gateway "$bin"
  unset QT_QPA_PLATFORM
  export work shots
}

step() { echo "$(date +%T.%2N) $*" >>"$work/steps.log"; }

# The session's own answer when its display could not be used: the display
# never answered, or a program could not open it. Such a session is started
# again on a new display, at most twice more, within the same time.
no_display=75

display_answers() {
  local _
  for _ in $(seq 50); do
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  step "the display $DISPLAY does not answer"
  return "$no_display"
}

# A display this session owns: the server picks a free number itself and
# writes it once it takes connections (-displayfd), so no other server can
# take the number between a choice and the start, as one can when the number
# is chosen from the lock files beforehand. Sets DISPLAY and XAUTHORITY, and
# xvfb (the server's pid); false when no number comes.
start_display() {
  local dir=$work/display cookie n="" _
  rm -rf "$dir"
  mkdir -p "$dir"
  cookie=$(mcookie)
  # The server takes every cookie in its file, whatever display it names; the
  # programs look for their display's own, added once the number is known.
  touch "$dir/auth"
  xauth -q -f "$dir/auth" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp -screen 0 1280x800x24 \
    3>"$dir/number" >"$work/xvfb.out" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 300); do
    # The number is complete once its line ends.
    [ "$(wc -l <"$dir/number")" -ge 1 ] && n=$(head -n 1 "$dir/number")
    [ -n "$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ]; then
    step "the virtual display did not start"
    stop_display
    return 1
  fi
  xauth -q -f "$dir/auth" add ":$n" . "$cookie"
  export DISPLAY=":$n" XAUTHORITY="$dir/auth"
  step "display $DISPLAY"
}

stop_display() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  local p rest=()
  for p in "${pids[@]}"; do [ "$p" = "$xvfb" ] || rest+=("$p"); done
  pids=("${rest[@]}")
}

# True when a program of the session says it could not open its display:
# the same case as a display that never answers.
display_refused() {
  grep -qsE "could not connect to display|Failed to open the display|[Cc]an't open display|unable to open display" \
    "$work"/session.out "$work"/client.out "$work"/openbox.out "$work"/launcher.out "$work"/trayer.out
}

in_display() {
  local limit=$1 fn=$2 rc=0 try left end=$((SECONDS + $1)) session
  export work xsession_lib no_display
  for try in 1 2 3; do
    left=$((end - SECONDS))
    [ "$left" -gt 0 ] || break
    step "display for $fn, at most $left s (try $try)"
    rm -f "$work"/session.out "$work"/client.out "$work"/openbox.out "$work"/launcher.out "$work"/trayer.out
    rc=0
    if start_display; then
      # timeout runs the session as a process group of its own; what it left
      # running (its window manager, say) is ended with it.
      timeout -k 5 "$left" bash -c "export QT_QPA_PLATFORM=xcb; . \"\$xsession_lib\"; . \"\${xsession_lib%/*}/demo_gateway.sh\"; $(declare -f "$fn"); display_answers || exit \$no_display; $fn" \
        >"$work/session.out" 2>&1 &
      session=$!
      wait "$session" || rc=$?
      kill -- -"$session" 2>/dev/null || true
      stop_display
    else
      rc=$no_display
    fi
    cat "$work/session.out" 2>/dev/null || true
    [ "$rc" = 0 ] && break
    if [ "$rc" != "$no_display" ]; then
      [ "$rc" != 124 ] && display_refused || break
      step "a program could not open the display"
    fi
  done
  if [ "$rc" != 0 ]; then
    [ "$rc" = 124 ] && echo "the session on the virtual display did not end within $limit s"
    report
  fi
  return "$rc"
}

start_wm() {
  step "window manager"
  openbox >"$work/openbox.out" 2>&1 &
  local _
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { step "window manager up"; return 0; }
    sleep 0.1
  done
  step "the window manager did not come up"
  echo "openbox did not start"
  return 1
}

window() {
  local title=$1 tries=$((${2:-20} * 10)) id="" _
  for _ in $(seq "$tries"); do
    id=$(timeout 5 xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  step "window \"$title\": ${id:-none}"
  echo "$id"
}

gone() {
  local title=$1 tries=$((${2:-10} * 10)) _
  for _ in $(seq "$tries"); do
    timeout 5 xdotool search --name "$title" >/dev/null 2>&1 || { step "\"$title\" gone"; return 0; }
    sleep 0.1
  done
  step "\"$title\" still there"
  return 1
}

# xdotool's --sync waits up to 15 s for a window manager that may never
# answer, so each call gets its own short bound and the whole a deadline.
focus() {
  local win=$1 start=$SECONDS now
  while [ "$SECONDS" -lt $((start + 15)) ]; do
    timeout 3 xdotool windowactivate --sync "$win" >/dev/null 2>&1 ||
      timeout 3 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
    # Past a few seconds, as a user would: a click on the window's margin.
    if [ "$SECONDS" -ge $((start + 5)) ]; then timeout 3 xdotool mousemove --window "$win" 4 4 click 1 >/dev/null 2>&1 || true; fi
    now=$(timeout 3 xdotool getwindowfocus 2>/dev/null || true)
    [ "$now" = "$win" ] && { step "focus on $win"; return 0; }
    sleep 0.2
  done
  step "focus never reached $win; it is on ${now:-nothing}"
  return 1
}

start_client() {
  "${1:-$work}/velotra" >"$work/client.out" 2>&1 &
  client=$!
  login=$(window "^系统登录\$")
  [ -n "$login" ] && return 0
  echo "the login window did not open"
  kill "$client"
  return 1
}

# The window manager asks the window to close (WM_DELETE_WINDOW), as a
# click on its close box does; xdotool's windowclose would destroy it.
close_window() {
  step "close box of $1"
  timeout 5 wmctrl -i -c "$1"
}

ended() {
  local pid=$1 tries=$((${2:-10} * 10)) _
  for _ in $(seq "$tries"); do
    # A child of this shell that has ended stays a zombie until it is waited for.
    case $(ps -o stat= -p "$pid" 2>/dev/null | tr -d " ") in
      "" | Z*) step "process $pid ended"; return 0 ;;
    esac
    sleep 0.1
  done
  step "process $pid still running"
  return 1
}

type_login() {
  focus "$1" || echo "the login window did not take the focus; typing all the same"
  sleep 0.5
  step "typing the login"
  xdotool type --delay 20 "80001001"; xdotool key Return
  xdotool type --delay 20 "demo"; xdotool key Return
  xdotool type --delay 20 "secret"; xdotool key Return
}

# Logs in at the login window LOGIN, waits for the frame (titled $title) and
# opens 消息发送 from the command bar once the bar shows it: sets the caller's
# frame and send, focused, or answers 1 saying which did not open.
open_send_window() {
  local _
  type_login "$1"
  gone "^系统登录\$" 20 || true
  frame=$(window "^$title\$" 20)
  [ -n "$frame" ] || { echo "the frame did not open"; return 1; }
  for _ in $(seq 20); do
    click_tool tool_msg || { sleep 0.5; continue; }
    send=$(window "^消息发送\$" 5)
    [ -n "$send" ] && break
  done
  [ -n "$send" ] || { echo "the send window did not open"; return 1; }
  focus "$send" || true
}

click_tool() {
  local best="" size at d
  step "tool $1"
  import -window root -crop 800x120+0+0 "$work/band.png"
  for size in 24 32 20 16; do
    convert "$work/res/$1.png" -background "#ECE9D8" -flatten -resize "${size}x${size}" "$work/icon.png"
    at=$(compare -metric RMSE -subimage-search "$work/band.png" "$work/icon.png" null: 2>&1 | tail -1 || true)
    # "982.5 (0.0149) @ 324,26": the normalised distance and the corner.
    d=${at#*(}; d=${d%%)*}
    if awk -v d="$d" 'BEGIN { exit !(d < 0.1) }'; then best="$size ${at##*@ }"; break; fi
  done
  [ -n "$best" ] || { step "no tool $1 on the command bar"; return 1; }
  read -r size at <<<"$best"
  xdotool mousemove $((${at%,*} + size / 2)) $((${at#*,} + size / 2)) click 1
}

# X Y count from the client area's corner, as Qt lays the controls out;
# xdotool getwindowgeometry would give a corner shifted by the window
# manager's border and title bar. A double click (COUNT 2) has its presses
# 80 ms apart, well within a double-click's time.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click --repeat "${4:-1}" --delay 80 1
}

# A message box carries the program's title ($title), as the frame does; a
# box already answered may still be listed a moment, so the caller names it
# among OLD.
box() {
  local tries=$((${1:-20} * 10)) id _
  [ "$#" -gt 0 ] && shift
  for _ in $(seq "$tries"); do
    id=$(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null |
      grep -vxF -f <(printf '%s\n' "${frame:-}" "$@") | head -1 || true)
    [ -n "$id" ] && { step "box $id"; echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# The numbers are 13800000000 on, one a line, as a clerk copies them from a
# spreadsheet column; the clicks are on 引入复制 and the message.
paste_and_send() {
  local b
  seq -f %.0f 13800000000 $((13800000000 + $1 - 1)) | xclip -selection clipboard -i
  click_in "$send" 135 24
  click_in "$send" 216 131
  xdotool type --delay 20 "$2"
  xdotool key alt+s
  b=$(box) || { step "no confirmation box"; return 1; }
  focus "$b" || true
  [ -z "${3:-}" ] || eval "$3"
  xdotool key Return
}

# The gateway logs each request it had in $work/gateway.out.
sends() { grep -ac "action=send" "$work/gateway.out" || true; }

# The background sheet saves its poster in the program folder while the
# frame is up; a client that ended as it should has deleted it.
posters() { find "$work" -maxdepth 1 -name '*.jpg' | wc -l; }

report() {
  local f
  for f in steps.log client.out gateway.out openbox.out launcher.out trayer.out xvfb.out; do
    [ -s "$work/$f" ] || continue
    echo "--- $f"
    tail -n 40 "$work/$f"
  done
}
