// SPDX-License-Identifier: MIT
// The languages the user wants messages in, most wanted first, as gettext reads them from the
// environment.
#pragma once

#include <string>
#include <vector>

// The messages locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG. In the C or
// POSIX locale, C.UTF-8 or any other C.<codeset>, or where the locale of any category is not
// installed (setlocale(LC_ALL, "") then fails), the program runs in the C locale and the list
// is empty: its own texts, in English. Otherwise the entries of LANGUAGE (colon-separated;
// empty ones skipped) or, when LANGUAGE is empty, the locale's name; a "C", "C.<codeset>" or
// "POSIX" entry ends the list, as it ends gettext's search. Each entry loses its codeset
// and is followed by its less specific forms in gettext's order, duplicates dropped:
// "pt_BR:de" gives pt_BR, pt, de; "sr_RS.UTF-8@latin" gives sr_RS@latin, sr@latin, sr_RS, sr.
// The list is read afresh on each call, whatever setlocale the process did or did not call.
std::vector<std::string> UserLanguages();
