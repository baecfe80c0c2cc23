# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the end-to-end tests share beyond scripts/lib/desktop.sh, and how each begins: a test
# sources this file first, with its own arguments, PROGRAM and WM_DELETE_WINDOW_TOOL first,
#   set -euo pipefail
#   source "$(dirname "$0")/common.sh" "$@"
# and has them as program and close_tool, the source tree as root (the checkout, or the
# unpacked source package that autopkgtest runs the tests from), desktop.sh's helpers, and
# its work folder, WORK_DIR, which stop_all removes at exit with all that the test started.
# shellcheck disable=SC2034 # the test's, not read here
program=$1
close_tool=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/desktop.sh"
trap stop_all EXIT
make_work_dir

# skip_without_wayland_plugin QT_PLUGIN_FOLDER: ends the test as skipped, with exit code 77,
# where Qt has no Wayland plugin.
skip_without_wayland_plugin() {
  if ! compgen -G "$1/platforms/libqwayland*.so" >/dev/null; then
    echo "SKIP: Qt has no Wayland plugin in $1/platforms (Debian package qt6-wayland)"
    exit 77
  fi
}

# expect_clean_close WINDOW CLOSE_TOOL: closes the window as a window manager does, and
# fails the test unless the program then ends with exit code 0.
expect_clean_close() {
  if ! close_window_and_wait "$1" "$2"; then
    echo "FAIL: the program did not end when its window was closed" >&2
    exit 1
  fi
  if ((PROGRAM_STATUS != 0)); then
    echo "FAIL: exit code $PROGRAM_STATUS" >&2
    exit 1
  fi
  echo "closed with exit code 0"
}

# outer_frame WINDOW EXPECTED: waits until the window's outer frame, title bar and borders
# included, is EXPECTED ("X,Y WxH", or "WxH" for its size alone) and prints what it last
# measured; fails if it never is.
outer_frame() {
  local window=$1 expected=$2 outer="" extents left right top bottom x y w h i
  for ((i = 0; i < STEP_WAIT_SECONDS * 10; i++)); do
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    if [[ -n "$extents" ]]; then
      IFS=, read -r left right top bottom <<<"$extents"
      x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
      y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
      w=$(xwininfo -id "$window" | sed -n 's/.*Width: *//p')
      h=$(xwininfo -id "$window" | sed -n 's/.*Height: *//p')
      outer="$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
      if [[ "$outer" == "$expected" || "${outer#* }" == "$expected" ]]; then break; fi
    fi
    sleep 0.1
  done
  printf '%s (frame extents %s)\n' "$outer" "$extents"
  [[ "$outer" == "$expected" || "${outer#* }" == "$expected" ]]
}

# What the window shows for the demo page, site/moon/where.html: the first five bytes of
# each of its 8097-byte chunks, decoded, as tools/make-where-page.py places them.
# shellcheck disable=SC2034 # the test's, not read here
DEMO_PAGE_EXCERPT='<!DOCung iΣεße Луins cseine 27.6'
