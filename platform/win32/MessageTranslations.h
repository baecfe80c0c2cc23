// SPDX-License-Identifier: MIT
// The system's message texts in the user's languages: the program's gettext catalogs, of the
// domain "moonpeek", searched in the order of UserLanguages().
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/MoCatalog.h"

// The translation of a message table's English text into the first of the user's languages
// that has one, in UTF-8; nothing when none has, or when English is listed before it (the
// tables are English). Catalogs are looked for in <prefix>/share/locale next to the running
// program's <prefix>/bin (so a build tree, laid out the same way, finds its own), then in
// the folder the program was installed with. Each is read once. Safe from any thread.
std::optional<std::string> TranslatedMessage(std::string_view English);

// The catalogs under a list of folders, each laid out as share/locale is
// (LL/LC_MESSAGES/moonpeek.mo), searched in the list's order: TranslatedMessage's, for the
// program's folders. A language's catalog is the first of its files that reads as one, and
// is read on first use and kept: the catalogs are the program's own and do not change while
// it runs. A language name is a folder under one of the folders, never a way out of it.
class MessageCatalogs {
 public:
  explicit MessageCatalogs(std::vector<std::filesystem::path> Folders);

  std::optional<std::string> Translate(std::string_view English);

 private:
  const MoCatalog* For(const std::string& language);

  std::mutex mutex_;
  const std::vector<std::filesystem::path> folders_;
  // Entries are never removed, so a pointer handed out stays good.
  std::map<std::string, std::optional<MoCatalog>> catalogs_;
};
