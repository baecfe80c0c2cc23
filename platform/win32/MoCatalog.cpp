// SPDX-License-Identifier: MIT
#include "platform/win32/MoCatalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The layout is gettext's, as its manual's "The Format of GNU MO Files" gives it: a header
// of 32-bit words (magic, revision, count, and where the tables of originals and of
// translations start), each table a (length, offset) pair per message, each text ended by
// a NUL that its length leaves out.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
// Enough for every catalog a program ships; a bigger file is not one of ours.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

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

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool MoCatalog::Word(std::size_t offset, std::uint32_t& value) const {
  // Every offset the file gives is checked here, before a byte is read: a table or a text
  // that starts past the end would otherwise be read from wherever it points.
  if (offset > bytes_.size() || bytes_.size() - offset < 4) return false;
  std::uint32_t raw;
  std::memcpy(&raw, bytes_.data() + offset, 4);
  value = swapped_ ? __builtin_bswap32(raw) : raw;
  return true;
}

// The text that entry `index` of the table at `table` names, NUL included in the file.
bool MoCatalog::Text(std::uint32_t table, std::uint32_t index, std::string_view& text) const {
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
  const std::size_t entry = std::size_t{table} + std::size_t{index} * 8;
  if (!Word(entry, length) || !Word(entry + 4, offset)) return false;
  if (offset > bytes_.size() || bytes_.size() - offset <= length) return false;
  // A length that falls short of its text's NUL is a text cut short, not a shorter one.
  if (bytes_[std::size_t{offset} + length] != '\0') return false;
  text = std::string_view(bytes_).substr(offset, length);
  return true;
}

std::optional<MoCatalog> MoCatalog::FromBytes(std::string bytes) {
  MoCatalog catalog;
  catalog.bytes_ = std::move(bytes);
  std::uint32_t magic = 0;
  std::uint32_t revision = 0;
  if (!catalog.Word(0, magic)) return std::nullopt;
  if (magic == kSwappedMagic) {
    catalog.swapped_ = true;
  } else if (magic != kMagic) {
    return std::nullopt;
  }
  // A major revision other than 0 and 1 is a format this reader does not know.
  if (!catalog.Word(4, revision) || (revision >> 16) > 1 || !catalog.Word(8, catalog.count_) ||
      !catalog.Word(12, catalog.originals_) || !catalog.Word(16, catalog.translations_)) {
    return std::nullopt;
  }
  // Each entry is checked once, in constant time: two tables that fit in the file hold at
  // most a sixteenth of its size in entries, however many texts the entries share. Only
  // the first header counts, so that a catalog of headers is not read again and again.
  bool header = false;
  bool utf8 = false;
  for (std::uint32_t i = 0; i < catalog.count_; ++i) {
    std::string_view original;
    std::string_view translation;
    if (!catalog.Text(catalog.originals_, i, original) ||
        !catalog.Text(catalog.translations_, i, translation)) {
      return std::nullopt;
    }
    if (original.empty() && !header) {
      header = true;
      utf8 = DeclaresUtf8(translation);
    }
  }
  if (!utf8) return std::nullopt;
  return catalog;
}

std::optional<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  return FromBytes(std::string(bytes));
}

std::optional<MoCatalog> MoCatalog::Read(const std::string& path) {
  // Opening a FIFO to read waits for a writer, and reading a device may never end: the file
  // is opened without waiting, and read only when it is a regular file of a catalog's size.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status{};
  if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > kLargestFile) {
    return std::nullopt;
  }
  // One byte more than the file's size, to see that it ends where its size says: one that
  // grows while it is read is not a catalog to trust.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(file.Get(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have == bytes.size()) return std::nullopt;
  bytes.resize(have);
  return FromBytes(std::move(bytes));
}

std::optional<std::string_view> MoCatalog::Find(std::string_view english) const {
  // A context or a plural is joined to its text by \x04 or \0, so no original that equals a
  // text without either has one.
  if (english.empty() || english.find_first_of(std::string_view("\0\x04", 2)) != english.npos) {
    return std::nullopt;
  }
  // Entries are compared by length first, so a look-up reads a word of each and the bytes of
  // those alone that are as long as `english`: the first whose translation is not empty wins.
  for (std::uint32_t i = 0; i < count_; ++i) {
    std::uint32_t length = 0;
    if (!Word(std::size_t{originals_} + std::size_t{i} * 8, length) || length != english.size()) {
      continue;
    }
    std::string_view original;
    std::string_view translation;
    if (Text(originals_, i, original) && original == english &&
        Text(translations_, i, translation) && !translation.empty()) {
      return translation;
    }
  }
  return std::nullopt;
}
