// SPDX-License-Identifier: MIT
// Fuzzes the .mo catalog reader with the file's bytes. AddressSanitizer watches that no read
// leaves the buffer; beyond that, a catalog that is accepted must be one whose every table
// entry lies inside the file with its NUL after it, and each text it gives must be the
// translation of that same text in the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/win32/MoCatalog.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// The file's own words, read as simply as gettext's manual lays them out.
class Words {
 public:
  explicit Words(std::string_view bytes) : bytes_(bytes) { swapped_ = At(0) == 0xde120495; }
  std::uint64_t At(std::uint64_t offset) const {
    if (offset + 4 > bytes_.size()) return UINT64_MAX;
    std::uint32_t word;
    std::memcpy(&word, bytes_.data() + offset, 4);
    return swapped_ ? __builtin_bswap32(word) : word;
  }
  // Entry `index` of the table at `table`: its text when it lies inside the file and a NUL
  // follows it, else nothing.
  std::optional<std::string_view> Text(std::uint64_t table, std::uint64_t index) const {
    const std::uint64_t length = At(table + 8 * index);
    const std::uint64_t offset = At(table + 8 * index + 4);
    if (length == UINT64_MAX || offset == UINT64_MAX || offset + length >= bytes_.size() ||
        bytes_[offset + length] != '\0') {
      return std::nullopt;
    }
    return bytes_.substr(offset, length);
  }

 private:
  std::string_view bytes_;
  bool swapped_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(bytes);
  if (!catalog) return 0;

  const Words words(bytes);
  Require(words.At(0) == 0x950412de || words.At(0) == 0xde120495);
  const std::uint64_t count = words.At(8);
  // Each entry takes 8 bytes of each table, so an accepted count is bounded by the file.
  Require(count <= size / 8);
  std::map<std::string_view, std::set<std::string_view>> translations;
  bool header = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto original = words.Text(words.At(12), i);
    const auto translation = words.Text(words.At(16), i);
    Require(original && translation);
    header = header || original->empty();
    translations[*original].insert(*translation);
  }
  Require(header);  // where the catalog says its texts are UTF-8
  for (const auto& [original, texts] : translations) {
    const std::optional<std::string_view> found = catalog->Find(original);
    if (found) Require(texts.count(*found) == 1);
    const bool plain = !original.empty() &&
                       original.find_first_of(std::string_view("\0\x04", 2)) == std::string::npos;
    if (plain && texts.size() > texts.count(std::string_view())) Require(found.has_value());
    // Nothing is found that the file does not name.
    for (std::string_view text : texts) {
      if (catalog->Find(text)) Require(translations.contains(text));
    }
  }
  return 0;
}
