// SPDX-License-Identifier: MIT
#include "platform/win32/MessageTranslations.h"

#include <algorithm>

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

}  // namespace

MessageCatalogs::MessageCatalogs(std::vector<std::filesystem::path> Folders)
    : folders_(std::move(Folders)) {}

const MoCatalog* MessageCatalogs::For(const std::string& language) {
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

std::optional<std::string> MessageCatalogs::Translate(std::string_view English) {
  for (const std::string& language : UserLanguages()) {
    // English texts are the tables' own, so a user who puts English before another language
    // reads them and not the other language's.
    if (language == "en") break;
    // An absolute name would replace the folder it is joined to, and ".." would climb out of
    // it.
    if (language.find('/') != std::string::npos || language == "..") continue;
    if (const MoCatalog* catalog = For(language)) {
      if (const std::optional<std::string_view> translation = catalog->Find(English)) {
        return std::string(*translation);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> TranslatedMessage(std::string_view English) {
  static MessageCatalogs catalogs(CatalogFolders());
  return catalogs.Translate(English);
}
