#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Right-to-left languages, read through the accessibility bus on Xvfb under a window manager.
# Qt's Arabic and Hebrew translations turn the toolkit's layout direction around; the form
# keeps its controls where its description puts them all the same (the button to the left of
# the memo), as it does in English. What the controls and boxes hold follows the language:
# in the memo a paragraph in a right-to-left script stands against the right edge and any
# other against the left, and the error box, in the language's words, has its button on the
# left, where a right-to-left language puts it, and on the right in English; its text and
# button lie inside it, the text above the button.
# Without Qt's translations of Arabic and Hebrew (the Debian package qt6-translations-l10n)
# there is nothing to see, and the test ends with exit code 77.
#   right_to_left_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL QT_TRANSLATIONS_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
qt_translations=$3

for language in ar he; do
  if [[ ! -e "$qt_translations/qtbase_$language.qm" ]]; then
    echo "SKIP: Qt's translation qtbase_$language.qm is not in $qt_translations" \
         "(Debian package qt6-translations-l10n)"
    exit 77
  fi
done

# One start of the program each: what it shows | its locale | the language it reads in |
# the side of the error box its button is on | the system's text for 12029, which a proxy
# at a closed loopback port gives.
rows=(
  "Arabic|ar_EG.UTF-8|ar|left|تعذّر إنشاء اتصال بالخادم."
  "Hebrew|he_IL.UTF-8|he|left|לא ניתן היה ליצור חיבור עם השרת."
  "English, as it was|C.UTF-8|en|right|A connection with the server could not be made."
)
# The memo's text, one paragraph a line: Arabic, Hebrew, then Latin letters, each
# paragraph's side as the script it is written in says.
paragraphs=("ما في" "של ום" "abc de")
sides=(right right left)

# The page: the window shows the first five bytes of each 8097-byte piece of it, so each
# piece starts with a word of two letters (four bytes in UTF-8) and a space or a line break.
mkdir -p "$WORK_DIR/site/moon"
/usr/bin/python3 -c '
import sys
shown = ["ما ", "في\n", "של ", "ום\n", "abc d", "e"]
chunks = [piece.encode() for piece in shown]
assert all(len(chunk) <= 5 for chunk in chunks)
page = b"".join(chunk.ljust(5) + b"-" * (8097 - 5) for chunk in chunks[:-1]) + chunks[-1]
open(sys.argv[1], "wb").write(page)' "$WORK_DIR/site/moon/where.html"

locales="$WORK_DIR/locales"
mkdir "$locales"
for row in "${rows[@]}"; do
  IFS='|' read -r _ locale _ _ _ <<<"$row"
  [[ "$locale" == C.* ]] && continue
  if ! localedef -c -i "${locale%%.*}" -f "${locale#*.}" "$locales/$locale" \
    >"$WORK_DIR/localedef.log" 2>&1 || [[ ! -e "$locales/$locale/LC_CTYPE" ]]; then
    echo "FAIL: localedef could not make $locale (are the locales package's sources there?)" >&2
    cat "$WORK_DIR/localedef.log" >&2
    exit 1
  fi
done

start_xvfb
start_window_manager
start_accessibility_bus
hold_closed_port
start_nginx_on_free_port "$WORK_DIR/site"

# control_bounds OBJECT: "X Y W H" of a control, from the form description.
control_bounds() {
  local x y
  read -r x y < <(form_centre "$1")
  awk -v object="$1" -v cx="$x" -v cy="$y" '
    $1 == "object" { sub(/:$/, "", $2); inside = ($2 == object) }
    inside && $1 == "Width" { w = $3 } inside && $1 == "Height" { h = $3 }
    inside && $1 == "end" { print cx - int(w / 2), cy - int(h / 2), w, h; exit }' "$FORM_FILE"
}

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for row in "${rows[@]}"; do
  IFS='|' read -r what locale language side system_text <<<"$row"
  echo "-- $what ($locale)"
  ok_button=$(/usr/bin/python3 "$root/tests/e2e/qt_texts.py" "$qt_translations" "$language" | sed -n 1p)
  environment=(-u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG -u no_proxy -u NO_PROXY
    "LOCPATH=$locales" "LANG=$locale")
  [[ "$language" == en ]] && environment+=("LC_ALL=$locale")

  # The page, fetched: where the controls are and where each paragraph stands.
  start_program "${environment[@]}" "http_proxy=http://127.0.0.1:$NGINX_PORT" "$program"
  window=$(wait_for_form) || { echo "FAIL: the window is not on the display" >&2; exit 1; }
  "${ATSPI_TOOL[@]}" fetch "$PROGRAM_PID" "$(IFS=$'\n' && echo "${paragraphs[*]}")"
  layout=$("${ATSPI_TOOL[@]}" layout "$PROGRAM_PID")
  printf '%s\n' "$layout"
  read -r form_x form_y _ < <(sed -n 's/^Form1 //p' <<<"$layout")
  for control in Button1 Memo1; do
    read -r x y w h < <(sed -n "s/^$control //p" <<<"$layout")
    seen="$((x - form_x)) $((y - form_y)) $w $h"
    wanted=$(control_bounds "$control")
    [[ "$seen" == "$wanted" ]] ||
      fail "$what: $control is at $seen in the form, not at $wanted, where its description puts it"
  done
  read -r memo_left _ memo_width _ < <(sed -n 's/^Memo1 //p' <<<"$layout")
  for i in "${!paragraphs[@]}"; do
    read -r left right < <(sed -n "s/^paragraph $i //p" <<<"$layout")
    if [[ -z "${left:-}" ]]; then fail "$what: no extents for paragraph $i"; continue; fi
    # The side it is nearer to: the margin it keeps there is the smaller one.
    gap_left=$((left - memo_left)) gap_right=$((memo_left + memo_width - right))
    seen=left
    ((gap_right < gap_left)) && seen=right
    [[ "$seen" == "${sides[i]}" ]] ||
      fail "$what: the paragraph '${paragraphs[i]}' stands on the $seen, not the ${sides[i]}"
    left=""
  done
  expect_clean_close "$window" "$close_tool"

  # The error box: its text and button in the language, the button on its side.
  start_program "${environment[@]}" "http_proxy=http://127.0.0.1:$CLOSED_PORT" "$program"
  window=$(wait_for_form) || { echo "FAIL: the window is not on the display" >&2; exit 1; }
  report=$("${ATSPI_TOOL[@]}" failure "$PROGRAM_PID" moonpeek \
    "System Error.  Code: 12029."$'\n'"$system_text" "$ok_button")
  printf '%s\n' "$report"
  read -r _ box_x box_y box_w box_h _ label_x label_y label_w label_h _ button_x button_y button_w button_h < <(
    sed -n "s/^the error box's layout: box //p" <<<"$report")
  ((label_x -= box_x, label_y -= box_y, button_x -= box_x, button_y -= box_y)) || true
  centre=$((button_x + button_w / 2))
  seen=left
  ((2 * centre > box_w)) && seen=right
  [[ "$seen" == "$side" ]] || fail "$what: the box's button is on the $seen, not the $side"
  ((label_x >= 0 && label_x + label_w <= box_w && label_y + label_h <= button_y &&
    button_x >= 0 && button_x + button_w <= box_w && button_y + button_h <= box_h)) ||
    fail "$what: the box's text and button do not both lie inside it, the text above"
  expect_clean_close "$window" "$close_tool"
done
exit "$failed"
