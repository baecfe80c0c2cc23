#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started minimised or maximised, as a launcher may ask (STARTUP_SHOW_WINDOW 7 or 3), and
# then restored by the user, the window's outer frame under a real window manager (openbox,
# on Xvfb) is the one of a normal start: (192, 166), 870 x 640.
#   window_restore_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

start_xvfb
start_window_manager

# find_form_window: the form's window once the window manager manages it, mapped or not; a
# minimised one is not visible.
find_form_window() {
  local i id
  for ((i = 0; i < WINDOW_WAIT_SECONDS * 10; i++)); do
    if id=$(program_window form) && xprop -id "$id" _NET_WM_STATE >/dev/null 2>&1; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# net_wm_state WINDOW: the window manager's state atoms for it, comma-separated.
net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed -n 's/.* = //p' | tr -d ' '; }

# wait_for_state WINDOW PATTERN: waits until the state matches the extended pattern.
wait_for_state() {
  local i
  for ((i = 0; i < STEP_WAIT_SECONDS * 10; i++)); do
    if [[ "$(net_wm_state "$1")" =~ $2 ]]; then return 0; fi
    sleep 0.1
  done
  return 1
}

failures=0
for row in "minimised 7 _NET_WM_STATE_HIDDEN" "maximised 3 _NET_WM_STATE_MAXIMIZED_VERT"; do
  read -r name command state <<<"$row"
  start_program STARTUP_SHOW_WINDOW="$command" "$program"
  window=$(find_form_window) || { echo "FAIL: $name: the window did not appear" >&2; exit 1; }
  if ! wait_for_state "$window" "$state"; then
    echo "FAIL: $name: the window's state is '$(net_wm_state "$window")', not $state" >&2
    exit 1
  fi
  # As the user restores it: the task bar's click on a minimised window, the title bar's
  # button on a maximised one.
  if [[ "$name" == minimised ]]; then
    xdotool windowactivate "$window"
  else
    # A double click on the title bar, which openbox's own bindings make un-maximise.
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    xdotool mousemove $((x + 200)) $((y - 8)) click --repeat 2 --delay 80 1
  fi
  if ! wait_for_state "$window" '^$|^_NET_WM_STATE_FOCUSED$'; then
    echo "FAIL: $name: still '$(net_wm_state "$window")' after the restore" >&2
    exit 1
  fi
  if outer=$(outer_frame "$window" "192,166 870x640"); then
    echo "$name, then restored: outer frame $outer"
  else
    echo "FAIL: $name, then restored: the outer frame is $outer, expected 192,166 870x640" >&2
    failures=$((failures + 1))
  fi
  expect_clean_close "$window" "$close_tool"
done
exit "$failures"
