#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A catalog for every language Qt's own translations speak: otherwise a user in that language
# gets an error box whose button and the memo's menu are in their language and whose text is
# English. The list follows what the installed qtbase translations hold, so a Qt release that
# adds a language fails here until po/LINGUAS has it. Without Qt's translations (the Debian
# package qt6-translations-l10n) there is nothing to compare, and the test says so and ends
# with exit code 77.
#   qt_languages_test.sh PO_FOLDER QT_TRANSLATIONS_FOLDER
set -uo pipefail
po=$1 qt=$2
shopt -s nullglob
files=("$qt"/qtbase_*.qm)
if ((${#files[@]} == 0)); then
  echo "SKIP: no qtbase_*.qm in $qt (Debian package qt6-translations-l10n)"
  exit 77
fi
ours=" $(grep -v '^#' "$po/LINGUAS" | tr '\n' ' ') "
# Languages Qt has begun to speak that still wait for a translator who knows them well enough
# to write the error texts; each named here with its Qt release, so that the list is short and
# a new one still fails.
awaiting=" lg " # Luganda, new in Qt 6.11
missing=()
for file in "${files[@]}"; do
  language=${file##*/qtbase_}
  language=${language%.qm}
  # The program's own texts are English: Qt's English file has nothing to add to them.
  [[ "$language" == en ]] && continue
  [[ "$ours" == *" $language "* || "$awaiting" == *" $language "* ]] || missing+=("$language")
done
if ((${#missing[@]} > 0)); then
  echo "FAIL: Qt speaks these languages and the program has no catalog of them:" \
    "${missing[*]} (po/README.md says how to add one)"
  exit 1
fi
echo "a catalog for each of the ${#files[@]} languages of $qt, English aside," \
  "but for those awaiting a translator:$awaiting"
