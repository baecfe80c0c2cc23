#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A window manager may change the frame it puts round a window without moving or resizing
# the window, as openbox does when a window shown minimised or maximised is restored. Then
# only the _NET_FRAME_EXTENTS property tells the program, and it must size the window again
# so that the outer frame is the form's 870 x 640. openbox sends a ConfigureNotify along
# with the property, so here a window manager in name only (frame-extents-wm, on Xvfb) sets
# the property after the window is shown, and nothing else. It draws no frame and places
# none, so where the frame stands is not the program's to show here; its size is.
#   window_frame_extents_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL FRAME_EXTENTS_WM_TOOL
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
frame_tool=$3

start_xvfb

# Announced before the program starts, since the toolkit reads at start what the window
# manager keeps. stop_all stops it as the window manager it stands for.
coproc FRAMER { exec "$frame_tool" 5 7 21 3 2>"$WORK_DIR/frame-extents-wm.log"; }
WM_PID=$FRAMER_PID
if ! read -r -t "$STEP_WAIT_SECONDS" reply <&"${FRAMER[0]}" || [[ "$reply" != ready ]]; then
  did_not_start frame-extents-wm "$WORK_DIR/frame-extents-wm.log" WM_PID
  exit 1
fi

start_program "$program"
window=$(wait_for_form) || { echo "FAIL: the window did not appear" >&2; exit 1; }

# With no frame known yet the window itself has the form's bounds; the change comes after.
for ((i = 0; i < STEP_WAIT_SECONDS * 10; i++)); do
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { printf "%s,%s %sx%s", x, y, w, h }')
  if [[ "$geometry" == "192,166 870x640" ]]; then break; fi
  sleep 0.1
done
if [[ "$geometry" != "192,166 870x640" ]]; then
  echo "FAIL: before any frame, the window is $geometry, expected 192,166 870x640" >&2
  exit 1
fi

echo "$window" >&"${FRAMER[1]}"
if ! read -r -t "$STEP_WAIT_SECONDS" reply <&"${FRAMER[0]}" || [[ "$reply" != "framed $window" ]]; then
  echo "FAIL: frame-extents-wm did not set the frame extents ('$reply')" >&2
  exit 1
fi
if ! outer=$(outer_frame "$window" "870x640"); then
  echo "FAIL: once the frame is announced, the outer frame is $outer, expected 870x640" >&2
  exit 1
fi
echo "once the frame is announced: outer frame $outer"

expect_clean_close "$window" "$close_tool"
