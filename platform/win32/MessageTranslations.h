// SPDX-License-Identifier: MIT
// The system's message texts in the user's languages: the program's gettext catalogs, of the
// domain "moonpeek", searched in the order of UserLanguages().
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The translation of a message table's English text into the first of the user's languages
// that has one, in UTF-8; nothing when none has, or when English comes first (the tables
// are English). Catalogs are looked for in <prefix>/share/locale next to the running
// program's <prefix>/bin (so a build tree, laid out the same way, finds its own), then in
// the folder the program was installed with. Each is read once. Safe from any thread.
std::optional<std::string> TranslatedMessage(std::string_view English);
