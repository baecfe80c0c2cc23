#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as a screen reader's user meets it, through the accessibility bus (AT-SPI),
# on a real X display (Xvfb) or natively under Wayland (weston's headless back end, with
# QT_QPA_PLATFORM=wayland): the application found by its PID, its top level a frame named
# "Form1", the push button "Button1" pressed through its action, the memo's text read back
# through the Text interface; then, with the page out of reach, the error box: an alert
# whose text is read and whose button closes it. Headless weston has no input device, so
# under Wayland this is also how the window is used at all.
# Where Qt has no Wayland plugin (qt6-wayland, which install-deps installs, is missing), the
# Wayland run is skipped with exit code 77.
#   accessibility_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL x11|wayland QT_PLUGIN_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
display=$3
qt_plugins=$4
if [[ "$display" == wayland ]]; then skip_without_wayland_plugin "$qt_plugins"; fi

start_nginx_on_free_port "$root/site"

case "$display" in
  x11) start_xvfb ;;
  wayland) start_weston ;;
  *) echo "usage: accessibility_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL x11|wayland QT_PLUGIN_FOLDER" >&2
     exit 2 ;;
esac
start_accessibility_bus
platform=()
if [[ "$display" == wayland ]]; then platform=(QT_QPA_PLATFORM=wayland); fi

# end_program: as the user ends it. On X11 the window is closed as a window manager closes
# it; weston has no input and no way to ask a window to close, so under Wayland the
# program is stopped and must still be running until then.
end_program() {
  if [[ "$display" == x11 ]]; then
    local window
    window=$(wait_for_form) || { echo "FAIL: the window is not on the display" >&2; exit 1; }
    expect_clean_close "$window" "$close_tool"
    return
  fi
  if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
    echo "FAIL: the program ended before it was stopped" >&2
    exit 1
  fi
  kill -TERM "$PROGRAM_PID"
  PROGRAM_STATUS=0
  wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
  PROGRAM_PID=""
  if ((PROGRAM_STATUS != 128 + 15)); then
    echo "FAIL: exit code $PROGRAM_STATUS, not the stop's $((128 + 15))" >&2
    exit 1
  fi
  echo "ended when stopped"
}

echo "-- a press fills the memo with the demo page's excerpt"
start_program -u no_proxy -u NO_PROXY LC_ALL=C.UTF-8 "${platform[@]}" \
  "http_proxy=http://127.0.0.1:$NGINX_PORT" "$program"
"${ATSPI_TOOL[@]}" fetch "$PROGRAM_PID" "$DEMO_PAGE_EXCERPT"
end_program

echo "-- a failed fetch shows the error box, which its button closes"
hold_closed_port
start_program -u no_proxy -u NO_PROXY LC_ALL=C.UTF-8 "${platform[@]}" \
  "http_proxy=http://127.0.0.1:$CLOSED_PORT" "$program"
# The box bears the application's title, which the program makes from its file's name.
"${ATSPI_TOOL[@]}" failure "$PROGRAM_PID" moonpeek \
  $'System Error.  Code: 12029.\nA connection with the server could not be made.'
end_program
