#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A broken file of Qt's translations of itself, for the user's language, costs that language
# the toolkit's texts, not the program: Qt reads its tables unchecked, and one whose context
# table has no buckets divides by zero at the first lookup, before any window shows. Qt
# finds its translations where a qt.conf beside the program says, so the program runs from a
# copy of its own here.
#   qt_translation_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL QT_PLUGIN_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
qt_plugins=$3

mkdir "$WORK_DIR/bin" "$WORK_DIR/translations"
cp "$program" "$WORK_DIR/bin/moonpeek"
cat >"$WORK_DIR/bin/qt.conf" <<CONF
[Paths]
Plugins=$qt_plugins
Translations=$WORK_DIR/translations
CONF
# The magic number, a context table of no buckets, one hash entry and one empty message.
printf '\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd%b%b%b' \
  '\x2f\x00\x00\x00\x02\x00\x00' \
  '\x42\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00\x00' \
  '\x69\x00\x00\x00\x01\x01' >"$WORK_DIR/translations/qtbase_de.qm"

start_xvfb
start_program -u LC_ALL -u LC_MESSAGES -u LANG LANG=C.UTF-8 LANGUAGE=de "$WORK_DIR/bin/moonpeek"
if ! window=$(wait_for_form); then
  if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
    PROGRAM_STATUS=0
    wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
    PROGRAM_PID=""
    echo "FAIL: the program ended with exit code $PROGRAM_STATUS before its window showed" >&2
  else
    echo "FAIL: the window is not on the display" >&2
  fi
  exit 1
fi
echo "the window shows"
expect_clean_close "$window" "$close_tool"
