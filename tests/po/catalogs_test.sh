#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each catalog of po/LINGUAS as msgfmt checks it: no format or header problem, no message
# untranslated or fuzzy, and every message of the template there (msgcmp), so a text added
# to the sources and merged but not translated fails as well as one never merged.
#   catalogs_test.sh PO_FOLDER
set -uo pipefail
po=$1
failed=0
for language in $(grep -v '^#' "$po/LINGUAS"); do
  catalog=$po/$language.po
  report=$(msgfmt --check --statistics -o /dev/null "$catalog" 2>&1)
  status=$?
  # Only the count of translated messages may be said; any warning, a placeholder that does not
  # match its original, an untranslated or fuzzy message is a failure.
  if ((status != 0)) || ! [[ "$report" =~ ^[0-9]+\ translated\ messages?\.$ ]]; then
    printf '%s: %s\n' "$catalog" "$report"
    failed=1
  fi
  if ! msgcmp "$catalog" "$po/moonpeek.pot"; then
    echo "$catalog: lacks messages of moonpeek.pot (bash scripts/update-po merges them)"
    failed=1
  fi
done
exit "$failed"
