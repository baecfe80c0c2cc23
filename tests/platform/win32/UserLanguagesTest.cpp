// SPDX-License-Identifier: MIT
#include "platform/win32/UserLanguages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"

namespace {

struct LanguagesCase {
  const char* name;
  const char* lcAll;  // nullptr: unset
  const char* lcMessages;
  const char* lang;
  const char* language;
  std::vector<std::string> expected;
  friend void PrintTo(const LanguagesCase& c, std::ostream* os) { *os << c.name; }
};

// "de_DE.UTF-8" is made for the tests, so the cases that need an installed locale do not
// depend on what the machine has generated.
class UserLanguagesTest : public testing::TestWithParam<LanguagesCase> {
 protected:
  static void SetUpTestSuite() {
    german_ = std::make_unique<MadeLocale>("de_DE", "UTF-8", "de_DE.UTF-8");
  }
  static void TearDownTestSuite() { german_.reset(); }
  static inline std::unique_ptr<MadeLocale> german_;
};

TEST_P(UserLanguagesTest, AsGettextReadsThem) {
  REQUIRE_LOCALE(*german_);
  const LanguagesCase& c = GetParam();
  EnvScope lcAll("LC_ALL", c.lcAll);
  EnvScope lcMessages("LC_MESSAGES", c.lcMessages);
  EnvScope lang("LANG", c.lang);
  EnvScope language("LANGUAGE", c.language);
  EnvScope lcCtype("LC_CTYPE", nullptr);
  EXPECT_EQ(UserLanguages(), c.expected);
}

constexpr const char* kGerman = "de_DE.UTF-8";

INSTANTIATE_TEST_SUITE_P(
    UserLanguages, UserLanguagesTest,
    testing::Values(
        LanguagesCase{"LocaleWithoutCodesetThenBareLanguage",
                      nullptr,
                      nullptr,
                      kGerman,
                      nullptr,
                      {"de_DE", "de"}},
        LanguagesCase{"LanguageListOverTheLocale",
                      nullptr,
                      nullptr,
                      kGerman,
                      "pt_BR:de",
                      {"pt_BR", "pt", "de"}},
        LanguagesCase{"EmptyLanguageIsTheLocale", nullptr, nullptr, kGerman, "", {"de_DE", "de"}},
        LanguagesCase{"EmptyEntriesSkipped",
                      nullptr,
                      nullptr,
                      kGerman,
                      ":fr::ja_JP.EUC-JP:",
                      {"fr", "ja_JP", "ja"}},
        LanguagesCase{"DuplicatesDropped",
                      nullptr,
                      nullptr,
                      kGerman,
                      "de_AT:de:de_CH",
                      {"de_AT", "de", "de_CH"}},
        LanguagesCase{"ModifierKeptBeforeTheTerritoryGoes",
                      nullptr,
                      nullptr,
                      kGerman,
                      "sr_RS.UTF-8@latin",
                      {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
        LanguagesCase{
            "ModifierWithoutTerritory", nullptr, nullptr, kGerman, "sr@latin", {"sr@latin", "sr"}},
        LanguagesCase{"ACEntryEndsTheList", nullptr, nullptr, kGerman, "fr:C:de", {"fr"}},
        LanguagesCase{"APosixEntryEndsTheList", nullptr, nullptr, kGerman, "fr:POSIX:de", {"fr"}},
        LanguagesCase{"LcAllOverLcMessages", kGerman, "C", nullptr, nullptr, {"de_DE", "de"}},
        LanguagesCase{"LcMessagesOverLang", nullptr, "C", kGerman, "fr", {}},
        LanguagesCase{"EmptyLcAllIsUnset", "", kGerman, "C", nullptr, {"de_DE", "de"}},
        LanguagesCase{"NothingSetIsC", nullptr, nullptr, nullptr, "fr", {}},
        LanguagesCase{"CIgnoresLanguage", "C", nullptr, nullptr, "fr", {}},
        LanguagesCase{"PosixIgnoresLanguage", "POSIX", nullptr, nullptr, "fr", {}},
        // C.UTF-8 is the C locale in another character set, for gettext as for us.
        LanguagesCase{"CUtf8IgnoresLanguage", "C.UTF-8", nullptr, nullptr, "fr", {}},
        LanguagesCase{"ACUtf8EntryEndsTheList", nullptr, nullptr, kGerman, "fr:C.UTF-8:de", {"fr"}},
        LanguagesCase{"CUtf8AloneIsEnglish", "C.UTF-8", nullptr, nullptr, nullptr, {}},
        LanguagesCase{"LocaleNotInstalledIsC", nullptr, nullptr, "xx_NOWHERE.UTF-8", "fr", {}}),
    CaseName());

// Only the messages category counts: a German character set says nothing of the language.
TEST(UserLanguages, LcCtypeAloneNamesNoLanguage) {
  const MadeLocale german("de_DE", "UTF-8", "de_DE.UTF-8");
  REQUIRE_LOCALE(german);
  EnvScope lcAll("LC_ALL", nullptr);
  EnvScope lcMessages("LC_MESSAGES", nullptr);
  EnvScope lang("LANG", nullptr);
  EnvScope lcCtype("LC_CTYPE", german.Name().c_str());
  EnvScope language("LANGUAGE", "fr");
  EXPECT_TRUE(UserLanguages().empty());
}

// setlocale(LC_ALL, "") fails as a whole when one category names a locale that is not
// installed, and leaves every category, messages too, in the C locale.
TEST(UserLanguages, ACategoryNotInstalledIsC) {
  const MadeLocale germanLocale("de_DE", "UTF-8", "de_DE.UTF-8");
  REQUIRE_LOCALE(germanLocale);
  EnvScope lcAll("LC_ALL", nullptr);
  EnvScope language("LANGUAGE", "fr");
  const char* const german = germanLocale.Name().c_str();
  struct {
    const char* lcMessages;
    const char* lang;
    const char* lcCtype;
  } const cases[] = {{nullptr, german, "xx_NOWHERE.UTF-8"}, {german, "xx_NOWHERE.UTF-8", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    EnvScope lcMessages("LC_MESSAGES", c.lcMessages);
    EnvScope lang("LANG", c.lang);
    EnvScope lcCtype("LC_CTYPE", c.lcCtype);
    EXPECT_TRUE(UserLanguages().empty());
  }
}

}  // namespace
