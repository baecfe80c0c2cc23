#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window in the user's language, read through the accessibility bus on Xvfb as a screen
# reader reads it: under each row's locale, compiled into the test's own folder, a failed
# fetch's error box shows the program's unchanged "System Error.  Code: N." line, then the
# system's text in the row's language, converted to the locale's code page ('?' where it
# lacks a character), and its button in Qt's words for that language; the memo's context
# menu, opened with the mouse, is in Qt's words too, as qt_texts.py reads them from Qt's own
# translation files, whose wording changes between Qt's releases. One start of the program
# checks both.
# Without Qt's translations of a row's language (the Debian package qt6-translations-l10n)
# its menu and button are checked in English, and the test ends with exit code 77 to say
# the translated ones were not.
#   language_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL QT_TRANSLATIONS_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"
qt_translations=$3

# The system's text in each language: the Internet client's for 12029, which a proxy at a
# closed loopback port gives. The toolkit's own texts, the box's button and the menu, are
# what Qt's translations of the row's language say, as qt_texts.py reads them. The error
# report appends no period to a message that ends with its own script's full stop, so the
# Japanese and Chinese texts end with theirs alone.
declare -A system_text
system_text[en]='A connection with the server could not be made.'
system_text[de]='Es konnte keine Verbindung zum Server hergestellt werden.'
system_text[fr]="Impossible d'établir une connexion avec le serveur."
system_text[es]='No se pudo establecer una conexión con el servidor.'
system_text[pt_BR]='Não foi possível estabelecer uma conexão com o servidor.'
system_text[ru]='Не удалось установить соединение с сервером.'
system_text[ja]='サーバーに接続できませんでした。'
system_text[zh_CN]='无法与服务器建立连接。'

# One start of the program each: what it shows | its environment | the language it reads
# in | the code page (Python's name) its texts come in.
rows=(
  "German|LANG=de_DE.UTF-8|de|utf-8"
  "French|LANG=fr_FR.UTF-8|fr|utf-8"
  "Spanish|LANG=es_ES.UTF-8|es|utf-8"
  "Brazilian Portuguese|LANG=pt_BR.UTF-8|pt_BR|utf-8"
  "Russian|LANG=ru_RU.UTF-8|ru|utf-8"
  "Japanese|LANG=ja_JP.UTF-8|ja|utf-8"
  "Simplified Chinese|LANG=zh_CN.UTF-8|zh_CN|utf-8"
  "LANGUAGE=fr:de picks French|LANG=de_DE.UTF-8 LANGUAGE=fr:de|fr|utf-8"
  "LANGUAGE=en:de is English, Qt's texts too|LANG=de_DE.UTF-8 LANGUAGE=en:de|en|utf-8"
  "a language with no translations falls back to English|LANG=is_IS.UTF-8|en|utf-8"
  "the C locale is today's English, LANGUAGE ignored|LC_ALL=C LANGUAGE=de:fr|en|ascii"
  "French in ISO-8859-1|LC_ALL=fr_FR.ISO-8859-1|fr|iso-8859-1"
  "Japanese in EUC-JP|LC_ALL=ja_JP.EUC-JP|ja|euc-jp"
  "Russian in ISO-8859-1 holds no Cyrillic|LC_ALL=de_DE.ISO-8859-1 LANGUAGE=ru|ru|iso-8859-1"
)

# make_locales: every locale the rows name, compiled into the work folder, which LOCPATH
# names for the program alone. A UTF-8 locale takes localedef seconds: four at a time.
make_locales() {
  local row env assignment name names=() pids=() i
  locales="$WORK_DIR/locales"
  mkdir "$locales"
  for row in "${rows[@]}"; do
    IFS='|' read -r _ env _ _ <<<"$row"
    for assignment in $env; do
      name=${assignment#*=}
      [[ "$assignment" == LANG=* || "$assignment" == LC_ALL=* ]] || continue
      [[ "$name" == C || " ${names[*]} " == *" $name "* ]] && continue
      names+=("$name")
    done
  done
  for ((i = 0; i < ${#names[@]}; i++)); do
    if ((i >= 4)); then wait "${pids[i - 4]}" || true; fi
    name=${names[i]}
    # -c: localedef warns of charsets that are not supersets of ASCII, and writes anyway.
    localedef -c -i "${name%%.*}" -f "${name#*.}" "$locales/$name" >"$WORK_DIR/localedef-$name.log" 2>&1 &
    pids+=($!)
  done
  for ((i = ${#names[@]} > 4 ? ${#names[@]} - 4 : 0; i < ${#names[@]}; i++)); do
    wait "${pids[i]}" || true
  done
  for name in "${names[@]}"; do
    if [[ ! -e "$locales/$name/LC_CTYPE" ]]; then
      echo "FAIL: localedef could not make $name (are the locales package's sources there?)" >&2
      cat "$WORK_DIR/localedef-$name.log" >&2
      exit 1
    fi
  done
}

# in_code_page CODE_PAGE TEXT: the text as the code page holds it, '?' for each character it
# lacks.
in_code_page() {
  /usr/bin/python3 -c 'import sys; print(sys.argv[2].encode(sys.argv[1], "replace").decode(sys.argv[1]))' "$1" "$2"
}

make_locales
start_xvfb
start_accessibility_bus
hold_closed_port
memo_centre=$(form_centre Memo1)
untranslated=()
english_menu=$(/usr/bin/python3 "$root/tests/e2e/qt_texts.py" "$qt_translations" en | sed -n 2p)

for row in "${rows[@]}"; do
  IFS='|' read -r what env language code_page <<<"$row"
  echo "-- $what ($env)"
  if [[ "$language" != en && ! -e "$qt_translations/qtbase_$language.qm" ]]; then
    untranslated+=("$language")
  fi
  { read -r button && read -r menu; } < <(/usr/bin/python3 "$root/tests/e2e/qt_texts.py" "$qt_translations" "$language")
  if [[ "$language" != en && -e "$qt_translations/qtbase_$language.qm" && "$menu" == "$english_menu" ]]; then
    echo "FAIL: qt_texts.py found no translation of the menu in $qt_translations/qtbase_$language.qm" >&2
    exit 1
  fi
  text=$(in_code_page "$code_page" "System Error.  Code: 12029."$'\n'"${system_text[$language]}")
  # Word splitting on purpose: the row's environment is NAME=VALUE words.
  # shellcheck disable=SC2086
  start_program -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG -u no_proxy -u NO_PROXY \
    "LOCPATH=$locales" $env "http_proxy=http://127.0.0.1:$CLOSED_PORT" "$program"
  window=$(wait_for_form) || { echo "FAIL: the window is not on the display" >&2; exit 1; }
  "${ATSPI_TOOL[@]}" failure "$PROGRAM_PID" moonpeek "$text" "$button"
  # Escape first closes a menu an earlier try left open. Unquoted on purpose: "X Y".
  # shellcheck disable=SC2086
  "${ATSPI_TOOL[@]}" menu "$PROGRAM_PID" "$menu" -- \
    xdotool key Escape mousemove --window "$window" $memo_centre click 3
  xdotool key Escape
  expect_clean_close "$window" "$close_tool"
done

if ((${#untranslated[@]} > 0)); then
  echo "SKIP: Qt's translations for ${untranslated[*]} are not in $qt_translations" \
       "(Debian package qt6-translations-l10n): their menus and buttons were checked in English"
  exit 77
fi
