// SPDX-License-Identifier: MIT
#include "platform/win32/MoCatalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CaseName.h"

// What this test program asks of operator new while `counting` is set, so a test can tell how
// much a call copies whatever the machine's speed.
namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocated{0};
}  // namespace

// GCC at -O3 inlines these into the file's own allocations and then takes free() for a
// mismatch of operator new, though every form here allocates with malloc and frees with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (counting) allocated += size;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr const char* kUtf8Header = "Content-Type: text/plain; charset=UTF-8\n";

struct Message {
  std::string original;
  std::string translation;
};

// A catalog laid out as msgfmt lays one out: the header's words, the two tables, the texts.
struct Image {
  std::vector<Message> messages{{"", kUtf8Header}, {"Hello.", "Hallo."}};
  bool bigEndian = false;
  std::uint32_t magic = 0x950412de;
  std::uint32_t revision = 0;

  std::string Bytes() const {
    std::string out;
    auto word = [&](std::uint32_t value) {
      for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xff));
      }
    };
    const auto count = static_cast<std::uint32_t>(messages.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t text = translations + 8 * count;
    for (std::uint32_t v : {magic, revision, count, originals, translations, 0u, 0u}) word(v);
    std::string texts;
    for (auto field : {&Message::original, &Message::translation}) {
      for (const Message& m : messages) {
        word(static_cast<std::uint32_t>((m.*field).size()));
        word(text);
        texts += m.*field;
        texts.push_back('\0');
        text += static_cast<std::uint32_t>((m.*field).size() + 1);
      }
    }
    return out + texts;
  }
};

// The header's words and the tables start here in every Image; entry i of the originals is
// at kTables + 8 * i, the translations follow the originals.
constexpr std::size_t kTables = 28;

std::string WordAt(std::string bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

struct ParseCase {
  const char* name;
  std::function<std::string()> bytes;
  bool readable;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class MoCatalogParse : public testing::TestWithParam<ParseCase> {};

// A catalog is read whole or not at all: one that is cut short or points outside itself is
// not half-trusted.
TEST_P(MoCatalogParse, ReadsWholeCatalogsOnly) {
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(GetParam().bytes());
  ASSERT_EQ(catalog.has_value(), GetParam().readable);
  if (catalog) {
    EXPECT_EQ(catalog->Find("Hello."), "Hallo.");
    EXPECT_EQ(catalog->Find("Goodbye."), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    MoCatalog, MoCatalogParse,
    testing::Values(
        ParseCase{"LittleEndian", [] { return Image{}.Bytes(); }, true},
        ParseCase{"BigEndian", [] { return Image{.bigEndian = true}.Bytes(); }, true},
        ParseCase{"MinorRevision", [] { return Image{.revision = 1}.Bytes(); }, true},
        ParseCase{"UnknownMajorRevision", [] { return Image{.revision = 0x20000}.Bytes(); }, false},
        ParseCase{"NotACatalog", [] { return Image{.magic = 0x12345678}.Bytes(); }, false},
        ParseCase{"Empty", [] { return std::string(); }, false},
        ParseCase{"HeaderCutShort", [] { return Image{}.Bytes().substr(0, 20); }, false},
        ParseCase{"LastTextCutShort",
                  [] {
                    std::string bytes = Image{}.Bytes();
                    bytes.pop_back();
                    return bytes;
                  },
                  false},
        ParseCase{"CountPastTheEnd", [] { return WordAt(Image{}.Bytes(), 8, 1000); }, false},
        ParseCase{"OriginalsTablePastTheEnd",
                  [] { return WordAt(Image{}.Bytes(), 12, 0xfffffff0); }, false},
        ParseCase{"TranslationsTablePastTheEnd",
                  [] { return WordAt(Image{}.Bytes(), 16, 0x7ffffff0); }, false},
        // "Hallo." named as four bytes: its NUL is not where the length says.
        ParseCase{"TextLengthShortOfItsNul",
                  [] { return WordAt(Image{}.Bytes(), kTables + 16 + 8, 4); }, false},
        ParseCase{"TextOffsetPastTheEnd",
                  [] { return WordAt(Image{}.Bytes(), 28 + 12, 0xfffffff0); }, false},
        ParseCase{"TextLengthPastTheEnd",
                  [] { return WordAt(Image{}.Bytes(), 28 + 8, 0xffffffff); }, false},
        ParseCase{"Latin1Texts",
                  [] {
                    return Image{
                        .messages = {{"", "Content-Type: text/plain; charset=ISO-8859-1\n"},
                                     {"Hello.", "Hallo."}}}
                        .Bytes();
                  },
                  false},
        ParseCase{"NoHeader", [] { return Image{.messages = {{"Hello.", "Hallo."}}}.Bytes(); },
                  false},
        ParseCase{"CharsetInAnyCase",
                  [] {
                    return Image{.messages = {{"", "Content-Type: text/plain; charset=utf-8\n"},
                                              {"Hello.", "Hallo."}}}
                        .Bytes();
                  },
                  true}),
    CaseName());

// Our texts have no context and no plural, so a message with either is not one of them, even
// where its singular spells the same.
TEST(MoCatalog, LeavesOutContextsPluralsAndEmptyTranslations) {
  const Image image{
      .messages = {{"", kUtf8Header},
                   {std::string("menu\x04Hello.", 11), "Kontext."},
                   {std::string("Hello.\0Hellos.", 14), std::string("Hallo.\0Hallos.", 14)},
                   {"Untranslated.", ""},
                   {"Goodbye.", "Tsch\xc3\xbcss."}}};
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(image.Bytes());
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->Find("Hello."), std::nullopt);
  EXPECT_EQ(catalog->Find("Untranslated."), std::nullopt);
  EXPECT_EQ(catalog->Find("Goodbye."), "Tsch\xc3\xbcss.");
}

// A catalog whose entries all name the same bytes, as a hostile one can: each original is a
// different tail of one text, every translation the whole of it.
std::string OverlappingCatalog(std::uint32_t count, std::uint32_t length) {
  std::string out;
  auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  const std::uint32_t entries = count + 1;
  const std::uint32_t originals = kTables;
  const std::uint32_t translations = originals + 8 * entries;
  const std::uint32_t header = translations + 8 * entries;
  const std::string headerText = kUtf8Header;
  const std::uint32_t text = header + static_cast<std::uint32_t>(headerText.size()) + 1;
  for (std::uint32_t v : {0x950412deu, 0u, entries, originals, translations, 0u, 0u}) word(v);
  word(0);
  word(header - 1);  // the empty original: the NUL that ends the tables' last word's text
  for (std::uint32_t i = 0; i < count; ++i) {
    word(length - i);
    word(text + i);
  }
  word(static_cast<std::uint32_t>(headerText.size()));
  word(header);
  for (std::uint32_t i = 0; i < count; ++i) {
    word(length);
    word(text);
  }
  out.back() = '\0';
  out += headerText;
  out.push_back('\0');
  out += std::string(length, 'a');
  out.push_back('\0');
  return out;
}

// Reading such a catalog and looking a text up in it copy no entry: the cost is the file's,
// not its entries' times their texts' (that was minutes and a gigabyte for 4 MB).
TEST(MoCatalog, EntriesThatShareTheirTextsCostNoMoreThanTheFile) {
  constexpr std::uint32_t kLength = 64 * 1024;
  const std::string bytes = OverlappingCatalog(4096, kLength);
  allocated = 0;
  counting = true;
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(bytes);
  const std::optional<std::string_view> found =
      catalog ? catalog->Find(std::string(kLength - 7, 'a')) : std::nullopt;
  counting = false;
  ASSERT_TRUE(catalog);
  EXPECT_EQ(found, std::string(kLength, 'a'));
  EXPECT_LE(allocated, 2 * bytes.size() + kLength);
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "moonpeek-mo.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ReadCase {
  const char* name;
  // Makes what the path names, in the folder given.
  std::function<std::filesystem::path(const std::filesystem::path&)> make;
  bool readable;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class MoCatalogRead : public testing::TestWithParam<ReadCase> {};

// A catalog is a regular file of a catalog's size: anything else is done without at once,
// never waited on or read to its end. A FIFO that no one writes would hold the first error
// report up for good; a device would be read until the size limit.
TEST_P(MoCatalogRead, ReadsRegularFilesOnly) {
  const TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::filesystem::path path = GetParam().make(folder.Path());
  const std::optional<MoCatalog> catalog = MoCatalog::Read(path);
  ASSERT_EQ(catalog.has_value(), GetParam().readable);
  if (catalog) {
    EXPECT_EQ(catalog->Find("Hello."), "Hallo.");
  }
}

std::filesystem::path Fifo(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "moonpeek.mo";
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    MoCatalog, MoCatalogRead,
    testing::Values(ReadCase{"RegularFile",
                             [](const std::filesystem::path& folder) {
                               WriteFile(folder / "moonpeek.mo", Image{}.Bytes());
                               return folder / "moonpeek.mo";
                             },
                             true},
                    ReadCase{"SymlinkToARegularFile",
                             [](const std::filesystem::path& folder) {
                               WriteFile(folder / "real.mo", Image{}.Bytes());
                               std::filesystem::create_symlink("real.mo", folder / "moonpeek.mo");
                               return folder / "moonpeek.mo";
                             },
                             true},
                    ReadCase{"Missing",
                             [](const std::filesystem::path& folder) { return folder / "none.mo"; },
                             false},
                    ReadCase{"FifoWithNoWriter", Fifo, false},
                    ReadCase{"SymlinkToAFifo",
                             [](const std::filesystem::path& folder) {
                               Fifo(folder);
                               std::filesystem::create_symlink("moonpeek.mo", folder / "link.mo");
                               return folder / "link.mo";
                             },
                             false},
                    ReadCase{"Directory",
                             [](const std::filesystem::path& folder) {
                               std::filesystem::create_directory(folder / "moonpeek.mo");
                               return folder / "moonpeek.mo";
                             },
                             false},
                    ReadCase{"SymlinkToADevice",
                             [](const std::filesystem::path& folder) {
                               std::filesystem::create_symlink("/dev/zero", folder / "moonpeek.mo");
                               return folder / "moonpeek.mo";
                             },
                             false},
                    // Sparse: a catalog at its start, then nothing up to a size no catalog has.
                    ReadCase{"LargerThanACatalog",
                             [](const std::filesystem::path& folder) {
                               const std::filesystem::path path = folder / "moonpeek.mo";
                               WriteFile(path, Image{}.Bytes());
                               std::filesystem::resize_file(path, 16 * 1024 * 1024 + 1);
                               return path;
                             },
                             false}),
    CaseName());

// A FIFO whose writer would hand over a whole catalog is passed over too, not read: the
// writer waits to be let in, which only a reader that opens the FIFO does.
TEST(MoCatalogRead, AFifoIsNotReadEvenWhenItsWriterHasACatalog) {
  const TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::filesystem::path path = Fifo(folder.Path());
  std::thread writer([&] {
    // A reader that has gone away makes the write fail, not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string bytes = Image{}.Bytes();
    EXPECT_GT(write(fd, bytes.data(), bytes.size()), -2);
    close(fd);
  });
  const std::optional<MoCatalog> catalog = MoCatalog::Read(path);
  // Lets the writer in, should the reader under test have left it waiting.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) close(reader);
  EXPECT_FALSE(catalog);
}

}  // namespace
