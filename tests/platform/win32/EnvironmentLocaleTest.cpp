// SPDX-License-Identifier: MIT
#include "platform/win32/EnvironmentLocale.h"

#include <gtest/gtest.h>
#include <locale.h>

#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"

namespace {

// Only names are read, so none of these locales needs to be installed.
constexpr const char* kFrench = "fr_FR.UTF-8";
constexpr const char* kGerman = "de_DE.UTF-8";
constexpr const char* kJapanese = "ja_JP.EUC-JP";

struct NameCase {
  const char* name;
  int category;
  const char* lcAll;  // nullptr: unset
  const char* lcCtype;
  const char* lcMessages;
  const char* lang;
  const char* expected;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class EnvironmentLocaleTest : public testing::TestWithParam<NameCase> {};

TEST_P(EnvironmentLocaleTest, LcAllThenTheCategoryThenLang) {
  const NameCase& c = GetParam();
  EnvScope lcAll("LC_ALL", c.lcAll);
  EnvScope lcCtype("LC_CTYPE", c.lcCtype);
  EnvScope lcMessages("LC_MESSAGES", c.lcMessages);
  EnvScope lang("LANG", c.lang);
  EnvScope lcTime("LC_TIME", nullptr);
  EXPECT_EQ(EnvironmentLocaleName(c.category), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EnvironmentLocale, EnvironmentLocaleTest,
    testing::Values(
        NameCase{"CtypeLcAllFirst", LC_CTYPE, kFrench, kGerman, kJapanese, kJapanese, kFrench},
        NameCase{"CtypeItsOwnOverLang", LC_CTYPE, nullptr, kGerman, kFrench, kJapanese, kGerman},
        NameCase{"CtypeLangAlone", LC_CTYPE, nullptr, nullptr, nullptr, kJapanese, kJapanese},
        NameCase{"CtypeEmptyLcAllIsUnset", LC_CTYPE, "", kGerman, nullptr, kJapanese, kGerman},
        NameCase{"CtypeEmptyOwnIsUnset", LC_CTYPE, nullptr, "", kGerman, kJapanese, kJapanese},
        NameCase{"MessagesLcAllFirst", LC_MESSAGES, kFrench, kJapanese, kGerman, kJapanese,
                 kFrench},
        NameCase{"MessagesItsOwnOverLang", LC_MESSAGES, nullptr, kFrench, kGerman, kJapanese,
                 kGerman},
        NameCase{"MessagesLangAlone", LC_MESSAGES, "", kFrench, "", kJapanese, kJapanese},
        // C is a name like any other, and wins from LC_ALL as any other would.
        NameCase{"CInLcAllWins", LC_MESSAGES, "C", nullptr, kGerman, kJapanese, "C"},
        NameCase{"NothingSetIsC", LC_CTYPE, nullptr, nullptr, nullptr, nullptr, "C"},
        NameCase{"EverythingEmptyIsC", LC_MESSAGES, "", "", "", "", "C"},
        // LC_TIME unset, as every row has it: another category's variable does not stand in.
        NameCase{"TimeUnsetTakesLangNotAnotherCategory", LC_TIME, nullptr, kFrench, kGerman,
                 kJapanese, kJapanese}),
    CaseName());

}  // namespace
