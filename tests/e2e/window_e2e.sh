#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end, as a user would: the built program on a real X display (Xvfb), its fixed
# page served by nginx and reached through the proxy setting, Button1 clicked with
# xdotool, the memo's text read back through the clipboard, and the window closed as a
# window manager closes it.
#   window_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

# Two chunks: the first starts with "Phase", the second with "Луна", whose second letter
# the five-byte cut splits, so only "Лу" of it is shown.
mkdir -p "$WORK_DIR/site/moon"
{
  printf 'Phase'
  head -c 8092 /dev/zero | tr '\0' '.'
  printf 'Луна and more'
} >"$WORK_DIR/site/moon/where.html"
expected='PhaseЛу'

start_nginx_on_free_port "$WORK_DIR/site"
start_xvfb

start_program -u no_proxy -u NO_PROXY LC_ALL=C.UTF-8 "http_proxy=http://127.0.0.1:$NGINX_PORT" \
  "$program"

window=$(wait_for_form) || { echo "FAIL: the window did not appear" >&2; exit 1; }
text=$(press_button_and_copy_memo "$window") || { echo "FAIL: no text came back" >&2; exit 1; }
if [[ "$text" != "$expected" ]]; then
  echo "FAIL: Memo1 reads '$text', expected '$expected'" >&2
  exit 1
fi
echo "Memo1 reads '$text'"

expect_clean_close "$window" "$close_tool"
