// SPDX-License-Identifier: MIT
#include "platform/win32/MoCatalog.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// The layout is gettext's, as its manual's "The Format of GNU MO Files" gives it: a header
// of 32-bit words (magic, revision, count, and where the tables of originals and of
// translations start), each table a (length, offset) pair per message, each text ended by
// a NUL that its length leaves out.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
// Enough for every catalog a program ships; a bigger file is not one of ours.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Word(std::size_t offset, std::uint32_t& value) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return false;
    std::uint32_t raw;
    std::memcpy(&raw, bytes_.data() + offset, 4);
    value = swapped_ ? __builtin_bswap32(raw) : raw;
    return true;
  }

  bool Start() {
    std::uint32_t magic = 0;
    if (!Word(0, magic)) return false;
    if (magic == kSwappedMagic) {
      swapped_ = true;
    } else if (magic != kMagic) {
      return false;
    }
    std::uint32_t revision = 0;
    // A major revision other than 0 and 1 is a format this reader does not know.
    return Word(4, revision) && (revision >> 16) <= 1;
  }

  // The text that entry `index` of the table at `table` names, NUL included in the file.
  bool Text(std::uint32_t table, std::uint32_t index, std::string_view& text) const {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    const std::size_t entry = std::size_t{table} + std::size_t{index} * 8;
    if (!Word(entry, length) || !Word(entry + 4, offset)) return false;
    if (offset > bytes_.size() || bytes_.size() - offset <= length) return false;
    if (bytes_[std::size_t{offset} + length] != '\0') return false;
    text = bytes_.substr(offset, length);
    return true;
  }

 private:
  std::string_view bytes_;
  bool swapped_ = false;
};

bool DeclaresUtf8(std::string_view header) {
  constexpr std::string_view kKey = "charset=";
  const auto at = header.find(kKey);
  if (at == std::string_view::npos) return false;
  std::string_view charset = header.substr(at + kKey.size());
  charset = charset.substr(0, charset.find_first_of(" ;\n"));
  if (charset.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(charset[i])) != "utf-8"[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  Reader reader(bytes);
  std::uint32_t count = 0;
  std::uint32_t originals = 0;
  std::uint32_t translated = 0;
  if (!reader.Start() || !reader.Word(8, count) || !reader.Word(12, originals) ||
      !reader.Word(16, translated)) {
    return std::nullopt;
  }
  MoCatalog catalog;
  bool utf8 = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view original;
    std::string_view translation;
    if (!reader.Text(originals, i, original) || !reader.Text(translated, i, translation)) {
      return std::nullopt;
    }
    if (original.empty()) {
      utf8 = DeclaresUtf8(translation);
    } else if (original.find_first_of(std::string_view("\0\x04", 2)) == std::string_view::npos &&
               !translation.empty()) {
      catalog.translations_.emplace(original, translation);
    }
  }
  if (!utf8) return std::nullopt;
  return catalog;
}

std::optional<MoCatalog> MoCatalog::Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  char block[4096];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kLargestFile) return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return Parse(bytes);
}

const std::string* MoCatalog::Find(std::string_view english) const {
  const auto found = translations_.find(std::string(english));
  return found != translations_.end() ? &found->second : nullptr;
}
