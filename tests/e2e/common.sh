# SPDX-License-Identifier: MIT
# What the end-to-end tests share beyond scripts/lib/desktop.sh.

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
DEMO_PAGE_EXCERPT='<!DOCung iΣεße Луins cseine 27.6'
