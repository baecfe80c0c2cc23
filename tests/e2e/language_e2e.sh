#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window in the user's language, read through the accessibility bus on Xvfb as a screen
# reader reads it: under each row's locale, compiled into the test's own folder, a failed
# fetch's error box shows the program's unchanged "System Error.  Code: N." line, then the
# system's text in the row's language, converted to the locale's code page ('?' where it
# lacks a character), and its button in Qt's words for that language; the memo's context
# menu, opened with the mouse, is in Qt's words too. One start of the program checks both.
# Without Qt's translations of a row's language (the Debian package qt6-translations-l10n)
# its menu and button are checked in English, and the test ends with exit code 77 to say
# the translated ones were not.
#   language_e2e.sh PROGRAM WM_DELETE_WINDOW_TOOL QT_TRANSLATIONS_FOLDER
set -euo pipefail
program=$1
close_tool=$2
qt_translations=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/desktop.sh"
source "$root/tests/e2e/common.sh"

# What each language reads. The system's text is the Internet client's for 12029, which a
# proxy at a closed loopback port gives; the menu's items are named as a screen reader reads
# them, with their shortcuts after a tab, and joined by "|".
declare -A system_text menu button
system_text[en]='A connection with the server could not be made.'
menu[en]=$'Undo\tCtrl+Z|Redo\tCtrl+Shift+Z|Cut\tCtrl+X|Copy\tCtrl+C|Paste\tCtrl+V|Delete|Select All\tCtrl+A'
button[en]='OK'
system_text[de]='Es konnte keine Verbindung zum Server hergestellt werden.'
menu[de]=$'Rückgängig\tStrg+Z|Wiederherstellen\tStrg+Umschalt+Z|Ausschneiden\tStrg+X|Kopieren\tStrg+C|Einfügen\tStrg+V|Löschen|Alles auswählen\tStrg+A'
button[de]='OK'
system_text[fr]="Impossible d'établir une connexion avec le serveur."
menu[fr]=$'Annuler\tCtrl+Z|Rétablir\tCtrl+Maj+Z|Couper\tCtrl+X|Copier\tCtrl+C|Coller\tCtrl+V|Supprimer|Tout sélectionner\tCtrl+A'
button[fr]='OK'
system_text[es]='No se pudo establecer una conexión con el servidor.'
menu[es]=$'Deshacer\tControl+Z|Rehacer\tControl+Mayúsculas+Z|Cortar\tControl+X|Copiar\tControl+C|Pegar\tControl+V|Borrar|Seleccionar todo\tControl+A'
button[es]='Aceptar'
system_text[pt_BR]='Não foi possível estabelecer uma conexão com o servidor.'
menu[pt_BR]=$'Desfazer\tCtrl+Z|Refazer\tCtrl+Shift+Z|Recortar\tCtrl+X|Copiar\tCtrl+C|Colar\tCtrl+V|Excluir|Selecionar tudo\tCtrl+A'
button[pt_BR]='OK'
system_text[ru]='Не удалось установить соединение с сервером.'
menu[ru]=$'Отменить действие\tCtrl+Z|Повторить действие\tCtrl+Shift+Z|Вырезать\tCtrl+X|Копировать\tCtrl+C|Вставить\tCtrl+V|Удалить|Выделить всё\tCtrl+A'
button[ru]='OK'
system_text[ja]='サーバーに接続できませんでした。'
menu[ja]=$'元に戻す(U)\tCtrl+Z|やり直す(R)\tCtrl+Shift+Z|切り取り(T)\tCtrl+X|コピー(C)\tCtrl+C|貼り付け(P)\tCtrl+V|削除|すべてを選択\tCtrl+A'
button[ja]='OK'
system_text[zh_CN]='无法与服务器建立连接。'
menu[zh_CN]=$'撤消(U)\tCtrl+Z|重做(R)\tCtrl+Shift+Z|剪切(T)\tCtrl+X|复制(C)\tCtrl+C|粘贴(P)\tCtrl+V|删除|全选\tCtrl+A'
button[zh_CN]='确定'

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
  "a language with no translations falls back to English|LANG=is_IS.UTF-8|en|utf-8"
  "the C locale is today's English, LANGUAGE ignored|LC_ALL=C LANGUAGE=de:fr|en|ascii"
  "French in ISO-8859-1|LC_ALL=fr_FR.ISO-8859-1|fr|iso-8859-1"
  "Japanese in EUC-JP|LC_ALL=ja_JP.EUC-JP|ja|euc-jp"
  "Russian in ISO-8859-1 holds no Cyrillic|LC_ALL=de_DE.ISO-8859-1 LANGUAGE=ru|ru|iso-8859-1"
)

trap stop_all EXIT
make_work_dir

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
closed_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
memo_centre=$(form_centre Memo1)
untranslated=()

for row in "${rows[@]}"; do
  IFS='|' read -r what env language code_page <<<"$row"
  echo "-- $what ($env)"
  qt_language=$language
  if [[ "$language" != en && ! -e "$qt_translations/qtbase_$language.qm" ]]; then
    untranslated+=("$language")
    qt_language=en
  fi
  text=$(in_code_page "$code_page" "System Error.  Code: 12029."$'\n'"${system_text[$language]}")
  # Word splitting on purpose: the row's environment is NAME=VALUE words.
  # shellcheck disable=SC2086
  start_program -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG -u no_proxy -u NO_PROXY \
    "LOCPATH=$locales" $env "http_proxy=http://127.0.0.1:$closed_port" "$program"
  window=$(wait_for_form) || { echo "FAIL: the window is not on the display" >&2; exit 1; }
  "${ATSPI_TOOL[@]}" failure "$PROGRAM_PID" "$PROGRAM_TITLE" "$text" "${button[$qt_language]}"
  # Escape first closes a menu an earlier try left open. Unquoted on purpose: "X Y".
  # shellcheck disable=SC2086
  "${ATSPI_TOOL[@]}" menu "$PROGRAM_PID" "${menu[$qt_language]}" -- \
    xdotool key Escape mousemove --window "$window" $memo_centre click 3
  xdotool key Escape
  expect_clean_close "$window" "$close_tool"
done

if ((${#untranslated[@]} > 0)); then
  echo "SKIP: Qt's translations for ${untranslated[*]} are not in $qt_translations" \
       "(Debian package qt6-translations-l10n): their menus and buttons were checked in English"
  exit 77
fi
