#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under a real window manager (openbox, on Xvfb) the window's outer frame, title bar and
# borders included, stands at (192, 166) and measures 870 x 640; the client area is what is
# left inside the frame.
#   window_frame_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

start_xvfb
start_window_manager

start_program "$program"
window=$(wait_for_form) || { echo "FAIL: the window did not appear" >&2; exit 1; }

if ! outer=$(outer_frame "$window" "192,166 870x640"); then
  echo "FAIL: the outer frame is $outer, expected 192,166 870x640" >&2
  exit 1
fi
echo "outer frame $outer"

expect_clean_close "$window" "$close_tool"
