// SPDX-License-Identifier: MIT
#include "platform/win32/MoCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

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
    ASSERT_NE(catalog->Find("Hello."), nullptr);
    EXPECT_EQ(*catalog->Find("Hello."), "Hallo.");
    EXPECT_EQ(catalog->Find("Goodbye."), nullptr);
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
  EXPECT_EQ(catalog->Find("Hello."), nullptr);
  EXPECT_EQ(catalog->Find("Untranslated."), nullptr);
  ASSERT_NE(catalog->Find("Goodbye."), nullptr);
  EXPECT_EQ(*catalog->Find("Goodbye."), "Tsch\xc3\xbcss.");
}

}  // namespace
