// SPDX-License-Identifier: MIT
#include "platform/vcl/QtTranslationFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The file format of Qt's compiled translations (.qm): a magic number, then blocks of a tag
// byte, a big-endian 32-bit length and that many bytes.
constexpr unsigned char kMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                      0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
constexpr unsigned char kContexts = 0x2f;
constexpr unsigned char kHashes = 0x42;
constexpr unsigned char kMessages = 0x69;
constexpr unsigned char kDependencies = 0x96;

// The records of one message.
constexpr unsigned char kEnd = 1;
constexpr unsigned char kTranslation = 3;
constexpr unsigned char kObsolete = 5;
constexpr unsigned char kSourceText = 6;
constexpr unsigned char kContext = 7;
constexpr unsigned char kComment = 8;

std::uint32_t Read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  return Read16(bytes, at) << 16 | Read16(bytes, at + 2);
}

// The table of context names: a count of buckets, the buckets (16-bit offsets, in units of
// two bytes from the end of the buckets; 0 for an empty one), then chains of names, each a
// length byte and that many bytes, a chain ending with an empty name. A lookup walks from a
// bucket's offset to the empty name, so each bucket must start a name whose chain ends
// inside the table. The names are laid one after the other from the end of the buckets, so
// one walk over them finds every place a chain can start.
bool ContextTableSound(std::string_view table) {
  if (table.size() < 2) return false;
  const std::uint32_t buckets = Read16(table, 0);
  if (buckets == 0) return false;
  const std::size_t names = 2 + 2 * std::size_t{buckets};
  if (names > table.size()) return false;
  std::vector<std::size_t> starts;
  std::size_t lastEmpty = 0;
  bool ended = false;
  for (std::size_t at = names; at < table.size();) {
    const std::size_t length = static_cast<unsigned char>(table[at]);
    if (at + 1 + length > table.size()) break;
    starts.push_back(at);
    if (length == 0) {
      lastEmpty = at;
      ended = true;
    }
    at += 1 + length;
  }
  std::vector<bool> chainStart(table.size(), false);
  for (std::size_t start : starts) {
    if (ended && start <= lastEmpty) chainStart[start] = true;
  }
  for (std::uint32_t bucket = 0; bucket < buckets; ++bucket) {
    const std::uint32_t offset = Read16(table, 2 + 2 * std::size_t{bucket});
    if (offset == 0) continue;
    const std::size_t at = names + 2 * std::size_t{offset};
    if (at >= table.size() || !chainStart[at]) return false;
  }
  return true;
}

// A message is a list of records up to an end record: a lookup reads a record's tag, then
// for a text its 32-bit length and the text itself, whose last byte it reads first. A tag Qt does
// not know, an odd length of a translation, or the block's end where a tag would be, ends the
// lookup there without a read. Each place is walked once, however many entries lead through it.
class MessageWalk {
 public:
  explicit MessageWalk(std::string_view messages)
      : messages_(messages), safe_(messages.size(), false) {}

  bool SafeFrom(std::size_t at) {
    std::vector<std::size_t> path;
    bool safe = false;
    while (true) {
      if (at >= messages_.size()) {
        safe = true;
        break;
      }
      if (safe_[at]) {
        safe = true;
        break;
      }
      path.push_back(at);
      const auto next = Next(at);
      if (!next) break;  // reads past the block
      if (*next == 0) {  // the lookup ends here
        safe = true;
        break;
      }
      at = *next;
    }
    if (safe) {
      for (std::size_t place : path) safe_[place] = true;
    }
    return safe;
  }

 private:
  // The place of the next record; 0 when the lookup ends at this one; nothing when reading
  // this one reads past the block.
  std::optional<std::size_t> Next(std::size_t at) const {
    const std::size_t size = messages_.size();
    switch (static_cast<unsigned char>(messages_[at])) {
      case kEnd:
        return 0;
      case kObsolete:
        return at + 5;
      case kTranslation:
      case kSourceText:
      case kContext:
      case kComment: {
        if (at + 5 > size) return std::nullopt;
        const std::uint32_t length = Read32(messages_, at + 1);
        // A translation is read only once the end record after it is found, which a
        // translation that runs past the block leaves past the block too.
        if (messages_[at] == kTranslation) return (length & 1) != 0 ? 0 : at + 5 + length;
        // A comment's first byte is read even when it is empty.
        const std::size_t read = length == 0 && messages_[at] == kComment ? 1 : length;
        if (read > size - (at + 5)) return std::nullopt;
        return at + 5 + length;
      }
      default:
        return 0;
    }
  }

  std::string_view messages_;
  std::vector<bool> safe_;
};

}  // namespace

bool QtTranslationFileSound(std::string_view Bytes) {
  if (Bytes.size() < sizeof kMagic ||
      Bytes.substr(0, sizeof kMagic) !=
          std::string_view(reinterpret_cast<const char*>(kMagic), sizeof kMagic)) {
    return false;
  }
  // Read as Qt reads them: a block whose tag or length is 0 ends the list, and so do the last
  // five bytes.
  std::string_view contexts, hashes, messages;
  for (std::size_t at = sizeof kMagic; at + 5 < Bytes.size();) {
    const auto tag = static_cast<unsigned char>(Bytes[at]);
    const std::uint32_t length = Read32(Bytes, at + 1);
    if (tag == 0 || length == 0) break;
    at += 5;
    if (length > Bytes.size() - at) return false;
    const std::string_view block = Bytes.substr(at, length);
    if (tag == kContexts) contexts = block;
    if (tag == kHashes) hashes = block;
    if (tag == kMessages) messages = block;
    if (tag == kDependencies) return false;
    at += length;
  }
  if (!contexts.empty() && !ContextTableSound(contexts)) return false;
  // Entries of a 32-bit hash and a 32-bit offset into the messages.
  if (hashes.size() % 8 != 0) return false;
  MessageWalk walk(messages);
  for (std::size_t entry = 0; entry < hashes.size(); entry += 8) {
    if (!walk.SafeFrom(Read32(hashes, entry + 4))) return false;
  }
  return true;
}
