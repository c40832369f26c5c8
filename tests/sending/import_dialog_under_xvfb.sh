#!/usr/bin/env bash
# The file dialog of 导入号码 on the real client, over a folder holding a file
# whose legal name reads as HTML naming /dev/zero ("&#47;" stands for "/"):
#   - the Delete key on the file, and its context menu, delete nothing and
#     bring up no box;
#   - the same name typed with " missing" and Enter brings up the dialog's
#     "not found" box with the name as its characters: the client stays up
#     and does not read /dev/zero;
#   - a sub-folder's name typed with no path and Enter opens the folder, with
#     no box; a file's name in it typed without ".txt" then opens the file.
# The client runs under a bound of its address space, so that a box laid
# out as HTML ends it at once rather than filling the machine's memory.
#   import_dialog_under_xvfb.sh <bin folder>
set -euo pipefail
. "$(dirname "$0")/../support/xsession.sh"
begin_client_test "$@"
hostile='<img src=&#47;dev&#47;zero>'
touch "$work/$hostile.txt"
folder="号码文件夹"
mkdir "$work/$folder"
printf '13800000001\r\n13800000002\r\n' >"$work/$folder/nums.txt"
export hostile folder

session() {
  set -euo pipefail
  ulimit -v 4000000
  start_wm || return 1
  start_client || return 1
  local failed=0 title="澄渊达通讯平台" frame send="" dialog
  fail() { echo "FAIL: $*"; failed=1; }
  alive() { kill -0 "$client" 2>/dev/null; }
  # The dialog's windows: itself, then a box over it, which carries its title.
  windows() { timeout 5 xdotool search --onlyvisible --name "^文件选择\$" 2>/dev/null || true; }

  open_send_window "$login" || { kill "$client"; return 1; }
  # 导入号码, the first button of the window's top row.
  click_in "$send" 50 24
  dialog=$(window "^文件选择\$" 20)
  [ -n "$dialog" ] || { echo "the file dialog did not open"; kill "$client"; return 1; }
  # The dialog is modal and takes the keys as it opens.
  sleep 1
  local before
  before=$(windows | wc -l)
  # A text typed into the file name field (Alt+N), through the clipboard.
  name_field() {
    printf '%s' "$1" | xclip -selection clipboard -i
    xdotool key alt+n ctrl+a ctrl+v
    sleep 0.5
  }
  # The file's name typed chooses it in the list; Shift+Tab takes the focus
  # there, the file still chosen. Then Delete, then the context menu.
  name_field "$hostile.txt"
  xdotool key shift+Tab
  sleep 0.3
  import -window root "$shots/import_dialog_chosen.png" 2>/dev/null || true
  xdotool key Delete
  sleep 3
  alive || fail "the client ended after Delete on \"$hostile.txt\""
  [ -e "$work/$hostile.txt" ] || fail "Delete in the open dialog deleted \"$hostile.txt\""
  [ "$(windows | wc -l)" -le "$before" ] || fail "Delete brought up a box"
  import -window root "$shots/import_dialog_after_delete.png" 2>/dev/null || true
  # The context menu, by its key: the dialog's menu offers no delete, rename
  # or new folder (seen in the screenshot). Escape closes the menu alone.
  local menus
  shown() { timeout 5 xdotool search --onlyvisible --pid "$client" 2>/dev/null | wc -l || true; }
  if alive; then
    menus=$(shown)
    xdotool key Menu
    sleep 1
    import -window root "$shots/import_dialog_context_menu.png" 2>/dev/null || true
    [ "$(shown)" -gt "$menus" ] && xdotool key Escape
    sleep 0.3
  fi

  # A name not there, and Enter: the box for it, then Enter to close it.
  if alive; then
    name_field "$hostile missing.txt"
    xdotool key Return
    sleep 2
    alive || fail "the client ended at the box for \"$hostile missing.txt\""
    [ "$(windows | wc -l)" -gt "$before" ] || fail "no box for a name not found"
    import -window root "$shots/import_dialog_not_found.png" 2>/dev/null || true
    xdotool key Return
    sleep 1
    [ "$(windows | wc -l)" -le "$before" ] || fail "the box for a name not found did not close"
    alive || fail "the client ended after the box"
  fi

  # The sub-folder's name alone, and Enter: the folder opens, no box. Then
  # the file in it, by its name without the extension.
  if alive; then
    name_field "$folder"
    xdotool key Return
    sleep 2
    import -window root "$shots/import_dialog_folder_opened.png" 2>/dev/null || true
    if [ "$(windows | wc -l)" -gt "$before" ]; then
      fail "a box for the folder's name \"$folder\""
      xdotool key Return
      sleep 1
    fi
    name_field "nums"
    xdotool key Return
    sleep 2
    if [ "$(windows | wc -l)" -ne 0 ]; then
      fail "\"nums\" did not open the file in \"$folder\""
      import -window root "$shots/import_dialog_folder_file.png" 2>/dev/null || true
      [ "$(windows | wc -l)" -gt "$before" ] && xdotool key Return
    fi
    alive || fail "the client ended after the folder's name"
  fi

  # A box laid out as HTML reads /dev/zero until the bound ends the client,
  # which may take past the waits above.
  sleep 1
  alive || fail "the client ended during the test"
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  return $failed
}
in_display 100 session
echo "the open dialog deletes nothing, and its box shows a name as its characters"
