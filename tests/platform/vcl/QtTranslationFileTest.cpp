// SPDX-License-Identifier: MIT
// The check a file of Qt's translations passes before Qt reads it: a small file of the
// tests' own, sound and then broken one way at a time, and Qt's own files as installed.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/QtTranslationFile.h"
#include "tests/support/CaseName.h"

namespace {

std::string Be16(std::uint32_t value) {
  return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string Be32(std::uint32_t value) { return Be16(value >> 16) + Be16(value & 0xFFFF); }

// The hash Qt files a message under: the ELF hash of its source text and comment, never 0.
std::uint32_t MessageHash(const std::string& text) {
  std::uint32_t h = 0;
  for (unsigned char c : text) {
    h = (h << 4) + c;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h != 0 ? h : 1;
}

std::string Text(char tag, const std::string& bytes) {
  return std::string(1, tag) + Be32(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

// One message, "Cancel" in the context "Dialog", translated "Abbrechen", in a file laid out
// as Qt's own tools write one with its context table.
struct QmFile {
  std::string contexts = Be16(1) + Be16(1) +     // one bucket, whose chain starts at offset 1
                         std::string(2, '\0') +  // offset 0 is never used
                         std::string(1, 6) + "Dialog" + std::string(1, '\0') +
                         std::string(1, '\0');  // padding to an even length, then the end
  std::string hashes = Be32(MessageHash("Cancel")) + Be32(0);
  std::string messages = Text(3, std::string("\0A\0b\0b\0r\0e\0c\0h\0e\0n", 18)) +
                         Text(7, "Dialog") + Text(6, "Cancel") + std::string(1, 1);
  std::string more;  // further blocks

  std::string Bytes() const {
    const unsigned char magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                     0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    return std::string(reinterpret_cast<const char*>(magic), sizeof magic) + Text(0x2f, contexts) +
           Text(0x42, hashes) + Text(0x69, messages) + more;
  }
};

TEST(QtTranslationFile, TheTestsOwnFileIsSoundAndQtReadsIt) {
  const std::string bytes = QmFile().Bytes();
  EXPECT_TRUE(QtTranslationFileSound(bytes));
  QTranslator translator;
  ASSERT_TRUE(translator.load(reinterpret_cast<const uchar*>(bytes.data()),
                              static_cast<int>(bytes.size())));
  EXPECT_EQ(translator.translate("Dialog", "Cancel"), "Abbrechen");
}

struct BrokenCase {
  const char* name;
  std::function<void(QmFile&)> breakIt;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenQtTranslationFile : public testing::TestWithParam<BrokenCase> {};

// Each of these makes Qt divide by zero or read past a table at a lookup, or, the last, read
// another file unchecked.
TEST_P(BrokenQtTranslationFile, IsRefused) {
  QmFile file;
  GetParam().breakIt(file);
  EXPECT_FALSE(QtTranslationFileSound(file.Bytes()));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BrokenQtTranslationFile,
    testing::Values(
        BrokenCase{"ContextTableOfSizeZero", [](QmFile& f) { f.contexts.replace(0, 2, Be16(0)); }},
        BrokenCase{"ContextTableOfOneByte", [](QmFile& f) { f.contexts.resize(1); }},
        BrokenCase{"MoreBucketsThanTheTableHolds",
                   [](QmFile& f) { f.contexts.replace(0, 2, Be16(0x7FFF)); }},
        BrokenCase{"BucketPastTheTable", [](QmFile& f) { f.contexts.replace(2, 2, Be16(0x100)); }},
        BrokenCase{"BucketInsideAName", [](QmFile& f) { f.contexts.replace(2, 2, Be16(2)); }},
        BrokenCase{"ChainWithoutItsEnd",
                   [](QmFile& f) { f.contexts.resize(f.contexts.size() - 2); }},
        BrokenCase{"NameLongerThanTheTable", [](QmFile& f) { f.contexts[6] = 0x40; }},
        BrokenCase{"SourceTextLongerThanTheMessages",
                   [](QmFile& f) { f.messages.replace(35, 4, Be32(0x1000)); }},
        BrokenCase{"SecondMessageRunningOut",
                   [](QmFile& f) {
                     f.hashes += Be32(2) + Be32(static_cast<std::uint32_t>(f.messages.size()));
                     f.messages += std::string(1, 6) + Be32(0x1000);
                   }},
        BrokenCase{"CommentAtTheEndOfTheMessages",
                   [](QmFile& f) {
                     f.messages.back() = 8;
                     f.messages += Be32(0);
                   }},
        BrokenCase{"HashTableOfAPartEntry", [](QmFile& f) { f.hashes += Be32(0); }},
        BrokenCase{"NamesAnotherFileToLoad",
                   [](QmFile& f) { f.more = Text('\x96', std::string("\0\0\0\4\0x\0x", 8)); }}),
    CaseName());

// Refusing a sound file would cost its language the toolkit's texts.
TEST(QtTranslationFile, QtsOwnTranslationsOfItselfAreSound) {
  const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  const QStringList files = folder.entryList({QStringLiteral("qtbase_*.qm")}, QDir::Files);
  if (files.isEmpty()) GTEST_SKIP() << "no qtbase_*.qm in " << folder.path().toStdString();
  for (const QString& name : files) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(QtTranslationFileSound(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        << name.toStdString();
  }
}

}  // namespace
