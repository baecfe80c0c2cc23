// SPDX-License-Identifier: MIT
#include "platform/win32/FormatMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageTable.h"
#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"
#include "tests/support/MessageTableCheck.h"

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string Format(DWORD code, DWORD size = 256) {
  std::string buffer(size, 'x');
  const DWORD n = FormatMessageA(kSystem, nullptr, code, 0, buffer.data(), size, nullptr);
  if (n > 0) {
    EXPECT_EQ(buffer[n], '\0');
  }
  return buffer.substr(0, n);
}

TEST(FormatMessageA, EveryCodeOfTheBaseServicesHasATextEndedByCrLf) {
  ExpectEveryTextFormatted(SystemMessages());
}

TEST(FormatMessageA, TheBaseServicesCodesHaveThePlatformsNumbers) {
  ExpectPlatformNumbers(SystemMessages(), {{"ERROR_SUCCESS", 0},
                                           {"ERROR_INVALID_HANDLE", 6},
                                           {"ERROR_NOT_ENOUGH_MEMORY", 8},
                                           {"ERROR_INVALID_PARAMETER", 87},
                                           {"ERROR_INSUFFICIENT_BUFFER", 122},
                                           {"ERROR_MR_MID_NOT_FOUND", 317}});
}

TEST(FormatMessageA, ARegisteredModuleIsSearchedAfterTheSystemTable) {
  static constexpr MessageEntry kModule[] = {
      {0x20000001, "TEST_MODULE_CODE", "A text of the tests' own module."},
      {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "Not the system's text."},
  };
  EXPECT_EQ(Format(0x20000001), "");
  RegisterMessageModule(kModule);
  RegisterMessageModule(kModule);
  EXPECT_EQ(Format(0x20000001), "A text of the tests' own module.\r\n");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE), "The handle is not valid.\r\n");
}

TEST(FormatMessageA, CutsTheTextToTheBuffer) {
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 7), "The ha");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 1), "");
}

TEST(FormatMessageA, CutsBetweenTheTextAndItsLineEnd) {
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 26), "The handle is not valid.\r");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 25), "The handle is not valid.");
}

TEST(FormatMessageA, UnknownCodeGivesZeroAnd317) {
  SetLastError(0);
  char buffer[64];
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 424242, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(FormatMessageA, RefusesAMissingBufferOrOtherSources) {
  char buffer[64];
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 6, 0, nullptr, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 6, 0, buffer, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 6, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Texts longer than the 256 bytes SysErrorMessage asks for, in the code page of each row.
const std::string kCyrillic = Repeated("\xd0\x96", 200);             // Ж, two bytes each
const std::string kKana = "x" + Repeated("\xe3\x81\x82", 100);       // あ, three
const std::string kEmoji = "xy" + Repeated("\xf0\x9f\x8c\x99", 80);  // 🌙, four
const std::string kKanaInEucJp = Repeated("\xa4\xa2", 150);          // あ, two
const std::string kAscii(300, 'a');

const MessageEntry kLongTexts[] = {
    {0x20000101, "TEST_CYRILLIC", kCyrillic}, {0x20000102, "TEST_KANA", kKana},
    {0x20000103, "TEST_EMOJI", kEmoji},       {0x20000104, "TEST_KANA_EUC_JP", kKanaInEucJp},
    {0x20000105, "TEST_ASCII", kAscii},
};

struct CutCase {
  const char* name;
  const char* source;  // localedef's -i, or nullptr for a locale glibc has built in
  const char* charmap;
  const char* locale;
  DWORD code;
  std::size_t kept;  // bytes of the text that fit as whole characters in 255
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutText : public testing::TestWithParam<CutCase> {};

// A text longer than the buffer ends in its last whole character, and without the line end
// that follows only a whole text: half a character would show as one that is not there.
TEST_P(CutText, EndsInAWholeCharacterOfTheCodePage) {
  const CutCase& c = GetParam();
  std::unique_ptr<MadeLocale> made;
  if (c.source != nullptr) {
    made = std::make_unique<MadeLocale>(c.source, c.charmap, c.locale);
    REQUIRE_LOCALE(*made);
  }
  const LocaleScope locale(c.locale);
  RegisterMessageModule(kLongTexts);
  const auto entry = std::find_if(std::begin(kLongTexts), std::end(kLongTexts),
                                  [&](const MessageEntry& e) { return e.code == c.code; });
  ASSERT_NE(entry, std::end(kLongTexts));
  EXPECT_EQ(Format(c.code), entry->text.substr(0, c.kept));
}

INSTANTIATE_TEST_SUITE_P(
    FormatMessageA, CutText,
    testing::Values(CutCase{"TwoByteUtf8", nullptr, nullptr, "C.UTF-8", 0x20000101, 254},
                    CutCase{"ThreeByteUtf8", nullptr, nullptr, "C.UTF-8", 0x20000102, 253},
                    CutCase{"FourByteUtf8", nullptr, nullptr, "C.UTF-8", 0x20000103, 254},
                    CutCase{"EucJp", "ja_JP", "EUC-JP", "ja_JP.EUC-JP", 0x20000104, 254},
                    CutCase{"AsciiAtTheLastByte", nullptr, nullptr, "C.UTF-8", 0x20000105, 255}),
    CaseName());

}  // namespace
