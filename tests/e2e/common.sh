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
