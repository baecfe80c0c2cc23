// SPDX-License-Identifier: MIT
// One gettext message catalog, read from its compiled (.mo) form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class MoCatalog {
 public:
  // The catalog in `bytes`, in either byte order, or nothing when they are not a whole .mo
  // file of a revision gettext writes, or its texts are in a character set other than UTF-8:
  // our catalogs are all UTF-8, and a catalog we cannot read is one we do without.
  static std::optional<MoCatalog> Parse(std::string_view bytes);
  // As Parse, from a file; nothing as well when it cannot be read.
  static std::optional<MoCatalog> Read(const std::string& path);

  // The translation of `english`, in UTF-8, or null. Messages with a context or a plural
  // are left out: our texts have neither.
  const std::string* Find(std::string_view english) const;

 private:
  std::unordered_map<std::string, std::string> translations_;
};
