// SPDX-License-Identifier: MIT
// One gettext message catalog, read from its compiled (.mo) form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class MoCatalog {
 public:
  // The catalog in `bytes`, in either byte order, or nothing when they are not a whole .mo
  // file of a revision gettext writes, or its texts are in a character set other than UTF-8:
  // our catalogs are all UTF-8, and a catalog we cannot read is one we do without.
  static std::optional<MoCatalog> Parse(std::string_view bytes);
  // As Parse, from a regular file of at most 16 MiB; nothing as well when it cannot be read,
  // at once, without waiting on a FIFO or a device.
  static std::optional<MoCatalog> Read(const std::string& path);

  // The translation of `english`, in UTF-8, or nothing. Messages with a context or a plural
  // are left out: our texts have neither. The view lives as long as the catalog.
  std::optional<std::string_view> Find(std::string_view english) const;

 private:
  static std::optional<MoCatalog> FromBytes(std::string bytes);
  bool Word(std::size_t offset, std::uint32_t& value) const;
  bool Text(std::uint32_t table, std::uint32_t index, std::string_view& text) const;

  // The file as it was read, and where its tables are: texts are looked up in it when they
  // are asked for, never copied out, so that a catalog whose entries all name the same bytes
  // costs no more than its size.
  std::string bytes_;
  bool swapped_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t originals_ = 0;
  std::uint32_t translations_ = 0;
};
