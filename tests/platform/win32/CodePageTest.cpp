// SPDX-License-Identifier: MIT
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "tests/support/CaseName.h"

#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"

namespace {

std::string Narrow(const std::u16string& wide, BOOL* usedDefault = nullptr) {
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed), '\0');
  const int written = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                          out.data(), needed, nullptr, usedDefault);
  EXPECT_EQ(written, needed);
  return out;
}

std::u16string Widen(const std::string& ansi) {
  const int needed =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(),
                                needed),
            needed);
  return out;
}

struct NarrowCase {
  const char* name;
  const char* locale;
  std::u16string wide;
  std::string ansi;
  bool usedDefault;
  friend void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }
};

class NarrowTest : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowTest, Narrows) {
  const NarrowCase& c = GetParam();
  LocaleScope locale(c.locale);
  BOOL usedDefault = false;
  EXPECT_EQ(Narrow(c.wide, &usedDefault), c.ansi);
  EXPECT_EQ(usedDefault, c.usedDefault);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, NarrowTest,
    testing::Values(NarrowCase{"AsciiInUtf8", "C.UTF-8", u"abc", "abc", false},
                    NarrowCase{"AccentInUtf8", "C.UTF-8", u"\u00e9abc",
                               "\xc3\xa9"
                               "abc",
                               false},
                    NarrowCase{"EmojiInUtf8", "C.UTF-8", u"\U0001F315", "\xf0\x9f\x8c\x95", false},
                    NarrowCase{"LoneSurrogateInUtf8", "C.UTF-8", u"a\xd83dz", "a?z", true},
                    NarrowCase{"AccentInC", "C", u"\u00e9abc", "?abc", true},
                    NarrowCase{"EmojiInCIsOneQuestionMark", "C", u"x\U0001F315y", "x?y", true},
                    NarrowCase{"AsciiInC", "C", u"moon", "moon", false},
                    NarrowCase{"LocaleNotInstalledIsC", "xx_NOWHERE.UTF-8", u"\u00e9", "?", true},
                    NarrowCase{"PosixIsC", "POSIX", u"\u00fc", "?", true}),
    CaseName());

TEST(CodePage, TheEnvironmentNamesTheCodePageWithoutSetlocale) {
  {
    LocaleScope locale("C.UTF-8");
    EXPECT_STREQ(AnsiCodePageName(), "UTF-8");
  }
  {
    LocaleScope locale("C");
    EXPECT_STREQ(AnsiCodePageName(), "ANSI_X3.4-1968");
  }
}

struct VariablesCase {
  const char* name;
  const char* lcAll;  // nullptr: unset
  const char* lcCtype;
  const char* lang;
  const char* codePage;
  friend void PrintTo(const VariablesCase& c, std::ostream* os) { *os << c.name; }
};

class CodePageVariables : public testing::TestWithParam<VariablesCase> {};

// As setlocale(LC_ALL, "") takes them for LC_CTYPE: the first that is set and not empty.
TEST_P(CodePageVariables, TheFirstSetOfLcAllLcCtypeAndLangWins) {
  EnvScope lcAll("LC_ALL", GetParam().lcAll);
  EnvScope lcCtype("LC_CTYPE", GetParam().lcCtype);
  EnvScope lang("LANG", GetParam().lang);
  EXPECT_STREQ(AnsiCodePageName(), GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, CodePageVariables,
    testing::Values(VariablesCase{"LcAllOverLcCtype", "C", "C.UTF-8", "C.UTF-8", "ANSI_X3.4-1968"},
                    VariablesCase{"LcCtypeOverLang", nullptr, "C.UTF-8", "C", "UTF-8"},
                    VariablesCase{"EmptyLcAllIsUnset", "", "C", "C.UTF-8", "ANSI_X3.4-1968"},
                    VariablesCase{"LangAlone", nullptr, nullptr, "C.UTF-8", "UTF-8"}),
    CaseName());

TEST(CodePage, WideningRoundTripsInUtf8) {
  LocaleScope locale("C.UTF-8");
  const std::u16string text = u"Mond \u00e9t\u00e9 \u6708 \U0001F315";
  EXPECT_EQ(Widen(Narrow(text)), text);
}

TEST(CodePage, BadAnsiInputBecomesReplacementCharacters) {
  LocaleScope locale("C.UTF-8");
  EXPECT_EQ(Widen("a\xff"
                  "b\xc3"),
            u"a\uFFFDb\uFFFD");
  LocaleScope c("C");
  EXPECT_EQ(Widen("\x80z"), u"\uFFFDz");
}

TEST(CodePage, MinusOneLengthIncludesTheTerminator) {
  LocaleScope locale("C.UTF-8");
  char16_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 8), 3);
  EXPECT_EQ(out[2], u'\0');
}

TEST(CodePage, ReportsBadArgumentsAndShortBuffers) {
  LocaleScope locale("C.UTF-8");
  char out[2];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// glibc's localedef builds locales in character sets its own iconv has no converter for.
// Text in them is taken as ASCII, as in a locale that is not installed, and never lost.
struct UnconvertibleCase {
  const char* name;
  const char* charmap;
  friend void PrintTo(const UnconvertibleCase& c, std::ostream* os) { *os << c.name; }
};

class UnconvertibleCharset : public testing::TestWithParam<UnconvertibleCase> {};

TEST_P(UnconvertibleCharset, IsTakenAsAscii) {
  // A name without a period: glibc would read what follows one as a character set and
  // look the locale up under that set's normalised name.
  const MadeLocale generated("en_US", GetParam().charmap, std::string("en_US_") + GetParam().name);
  REQUIRE_LOCALE(generated);
  LocaleScope locale(generated.Name().c_str());

  // The case is the one meant: the locale is there, in its character set, and iconv
  // cannot open that set.
  locale_t built = newlocale(LC_CTYPE_MASK, generated.Name().c_str(), static_cast<locale_t>(0));
  ASSERT_NE(built, static_cast<locale_t>(0));
  const std::string charset = nl_langinfo_l(CODESET, built);
  freelocale(built);
  EXPECT_EQ(charset, GetParam().charmap);
  const iconv_t converter = iconv_open("UTF-16LE", charset.c_str());
  EXPECT_EQ(converter, reinterpret_cast<iconv_t>(-1));
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);

  EXPECT_STREQ(AnsiCodePageName(), "ANSI_X3.4-1968");
  BOOL usedDefault = true;
  EXPECT_EQ(Narrow(u"Form1", &usedDefault), "Form1");
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(Narrow(u"\u00e9t\u00e9 \U0001F315", &usedDefault), "?t? ?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Widen("Button1"), u"Button1");
  EXPECT_EQ(Widen("a\x80"), u"a\uFFFD");
  std::u16string wide;
  EXPECT_TRUE(AnsiToWide("Form1", wide));
  EXPECT_EQ(wide, u"Form1");
  std::string ansi;
  EXPECT_TRUE(WideToAnsi(u"Memo1\u00e9", ansi));
  EXPECT_EQ(ansi, "Memo1?");
}

INSTANTIATE_TEST_SUITE_P(CodePage, UnconvertibleCharset,
                         testing::Values(UnconvertibleCase{"Iso646Irv", "ISO_646.IRV"},
                                         UnconvertibleCase{"BsViewdata", "BS_VIEWDATA"}),
                         CaseName());

}  // namespace
