#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# While the program looks for a display it holds back what the libraries under Qt write to
# standard error, and passes it on once a display opens. Here Qt tries Wayland first (a
# Wayland session is announced, WAYLAND_DISPLAY names no compositor, and there is no
# runtime folder, so libwayland writes its line), then opens the X display (Xvfb): the
# window must come up, and libwayland's line must reach standard error exactly once.
# Standard error is read through a cap, so a program that writes it in a loop fails the
# test at once instead of filling the disk.
# Where Qt has no Wayland plugin (qt6-wayland), libwayland is never loaded: skipped, 77.
#   window_held_stderr_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL QT_PLUGIN_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
qt_plugins=$3
skip_without_wayland_plugin "$qt_plugins"

CAP_PID=""
trap 'stop_all; stop_process CAP_PID' EXIT
start_xvfb

cap=65536
mkfifo "$WORK_DIR/stderr.fifo"
head -c "$cap" <"$WORK_DIR/stderr.fifo" >"$WORK_DIR/stderr" &
CAP_PID=$!
start_program -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM -u QT_FATAL_WARNINGS \
  XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=moonpeek-no-compositor "$program" \
  2>"$WORK_DIR/stderr.fifo"

window=""
for ((i = 0; i < WINDOW_WAIT_SECONDS; i++)); do
  if ! kill -0 "$PROGRAM_PID" 2>/dev/null || ! kill -0 "$CAP_PID" 2>/dev/null; then break; fi
  if window=$(wait_for_form 1); then break; fi
done
if [[ -n "$window" ]]; then expect_clean_close "$window" "$close_tool"; else stop_program; fi
# The program has ended, so the cap has read all it wrote, or stopped at the cap.
wait "$CAP_PID" || true
CAP_PID=""
written=$(stat -c %s "$WORK_DIR/stderr")
if ((written >= cap)); then
  echo "FAIL: $written bytes or more on standard error; they begin:" >&2
  head -c 400 "$WORK_DIR/stderr" >&2
  exit 1
fi
if [[ -z "$window" ]]; then
  echo "FAIL: the window did not appear; standard error:" >&2
  cat "$WORK_DIR/stderr" >&2
  exit 1
fi
line='error: XDG_RUNTIME_DIR is invalid or not set in the environment.'
count=$(grep -cxF "$line" "$WORK_DIR/stderr" || true)
if ((count != 1)); then
  echo "FAIL: libwayland's line came $count times, not once; standard error:" >&2
  cat "$WORK_DIR/stderr" >&2
  exit 1
fi
echo "libwayland's line came once, in $written bytes of standard error"
