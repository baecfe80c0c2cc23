// SPDX-License-Identifier: MIT
#include "platform/win32/MessageTranslations.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/MoCatalog.h"
#include "platform/win32/UserLanguages.h"

namespace {

constexpr const char* kDomain = "moonpeek";

// An installed program finds its catalogs in the prefix it runs from, wherever that was moved
// to, and a build tree, which lays share/locale out beside the folders of its programs, finds
// its own catalogs before any installed ones of another version. The folder configured at
// build time comes next, for a program copied out of its prefix.
std::vector<std::filesystem::path> CatalogFolders() {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(program.parent_path().parent_path() / "share" / "locale");
  const std::filesystem::path installed = MOONPEEK_LOCALEDIR;
  if (std::find(folders.begin(), folders.end(), installed) == folders.end()) {
    folders.push_back(installed);
  }
  return folders;
}

// A language's catalog, read on first use and kept: the catalogs are the program's own and
// do not change while it runs. Entries are never removed, so a pointer handed out stays good.
class Catalogs {
 public:
  const MoCatalog* For(const std::string& language) {
    std::lock_guard lock(mutex_);
    auto [entry, added] = catalogs_.try_emplace(language);
    if (added) {
      for (const std::filesystem::path& folder : folders_) {
        entry->second =
            MoCatalog::Read(folder / language / "LC_MESSAGES" / (kDomain + std::string(".mo")));
        if (entry->second) break;
      }
    }
    return entry->second ? &*entry->second : nullptr;
  }

 private:
  std::mutex mutex_;
  const std::vector<std::filesystem::path> folders_ = CatalogFolders();
  std::map<std::string, std::optional<MoCatalog>> catalogs_;
};

Catalogs& ProgramCatalogs() {
  static Catalogs catalogs;
  return catalogs;
}

}  // namespace

std::optional<std::string> TranslatedMessage(std::string_view English) {
  for (const std::string& language : UserLanguages()) {
    // English texts are the tables' own, so a user who puts English before another language
    // reads them and not the other language's.
    if (language == "en") break;
    // A name is a folder under share/locale, never a way out of it.
    if (language.find('/') != std::string::npos || language == "..") continue;
    if (const MoCatalog* catalog = ProgramCatalogs().For(language)) {
      if (const std::string* translation = catalog->Find(English)) return *translation;
    }
  }
  return std::nullopt;
}
