// SPDX-License-Identifier: MIT
// The program's own lookup of a text's translation (the language list, the catalogs, the .mo
// reader) held against GNU gettext's, on the same catalogs, environment by environment: they
// must pick the same catalog everywhere but where English is listed, which ends our search
// (the tables are English) and which gettext passes over when it has no English catalog.
//
// gettext's side is glibc's, through the `gettext` command in a process of its own for each
// row: glibc reads the locale once through setlocale and keeps the catalogs it has loaded, so
// one process could not show it a second environment.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/MessageTranslations.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"

namespace {

constexpr const char* kDomain = "moonpeek";
constexpr const char* kText = "Hello";
// The English text, for "no catalog had it".
constexpr const char* kEnglish = "English";

// Each catalog translates kText into its own folder's name, so a result tells which one was
// picked; "it" is there without it, for a catalog that lacks the text.
const char* const kCatalogs[] = {"de", "de_AT", "fr", "pt", "pt_BR", "sr", "sr@latin", "it"};

// The locales the rows name as installed; any other one is not.
struct Locale {
  const char* source;
  const char* charmap;
  const char* name;
};
const Locale kLocales[] = {{"de_DE", "UTF-8", "de_DE.UTF-8"},
                           {"de_DE@euro", "ISO-8859-15", "de_DE@euro"},
                           {"sr_RS@latin", "UTF-8", "sr_RS.UTF-8@latin"},
                           {"en_US", "UTF-8", "en_US.UTF-8"},
                           {"C", "UTF-8", "C.UTF-8"}};

struct LookupCase {
  const char* name;
  const char* language;  // nullptr: unset
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* expected;  // a catalog's name, or kEnglish: what both find
  // Only where English is listed: what ours finds instead of gettext's `expected`.
  const char* oursWhereEnglishIsListed = nullptr;
  // Only where glibc up to 2.36 (Debian 12's) finds another: it took LANGUAGE in C.UTF-8,
  // which GNU gettext and later glibc treat as C, and so do we.
  const char* glibcUpTo236 = nullptr;
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class GettextLookup : public testing::TestWithParam<LookupCase> {
 public:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "moonpeek-mo.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    for (const char* catalog : kCatalogs) {
      const std::filesystem::path messages = folder_ / catalog / "LC_MESSAGES";
      std::filesystem::create_directories(messages);
      const std::filesystem::path po = messages / "source.po";
      std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                        << "msgid \"" << (catalog == std::string("it") ? "Other" : kText)
                        << "\"\nmsgstr \"" << catalog << "\"\n";
      const ChildResult made = RunChild(
          {"msgfmt", "-o", (messages / (std::string(kDomain) + ".mo")).string(), po.string()});
      if (!made.started || made.exitCode != 0) {
        why_ = std::string("msgfmt could not make the ") + catalog + " catalog: " + made.err;
        return;
      }
    }
    // glibc takes a list of folders in LOCPATH; each made locale names its own.
    std::string locpath;
    for (const Locale& locale : kLocales) {
      auto made = std::make_unique<MadeLocale>(locale.source, locale.charmap, locale.name);
      if (!made->Made()) {
        why_ = made->Why();
        localedefFound_ = made->LocaledefFound();
        return;
      }
      locpath += (locpath.empty() ? "" : ":") + std::string(std::getenv("LOCPATH"));
      locales_.push_back(std::move(made));
    }
    locpath_ = std::make_unique<EnvScope>("LOCPATH", locpath.c_str());
    ready_ = true;
  }

  static void TearDownTestSuite() {
    locpath_.reset();
    while (!locales_.empty()) locales_.pop_back();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 protected:
  static inline std::filesystem::path folder_;
  static inline std::vector<std::unique_ptr<MadeLocale>> locales_;
  static inline std::unique_ptr<EnvScope> locpath_;
  static inline bool ready_ = false;
  static inline bool localedefFound_ = true;
  static inline std::string why_ = "no temporary folder";
};

// The variables a row names, and no other category, for the length of a scope.
class Environment {
 public:
  Environment(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
      : language_("LANGUAGE", language),
        lcAll_("LC_ALL", lcAll),
        lcMessages_("LC_MESSAGES", lcMessages),
        lang_("LANG", lang) {}

 private:
  EnvScope language_, lcAll_, lcMessages_, lang_;
  EnvScope ctype_{"LC_CTYPE", nullptr}, collate_{"LC_COLLATE", nullptr},
      numeric_{"LC_NUMERIC", nullptr}, time_{"LC_TIME", nullptr}, monetary_{"LC_MONETARY", nullptr};
};

// What gettext finds, in a process of its own: a catalog's name or kEnglish.
std::string Theirs(const std::filesystem::path& folder) {
  const ChildResult gettext = RunChild({"gettext", kText}, {{"TEXTDOMAINDIR", folder.string()},
                                                            {"TEXTDOMAIN", std::string(kDomain)}});
  if (!gettext.started) return "the gettext command (gettext-base) is not installed";
  if (gettext.exitCode != 0) return "gettext failed: " + gettext.err;
  return gettext.out == kText ? kEnglish : gettext.out;
}

std::string Ours(const std::filesystem::path& folder) {
  MessageCatalogs catalogs({folder});
  const std::optional<std::string> translation = catalogs.Translate(kText);
  return translation ? *translation : kEnglish;
}

bool GlibcUpTo236() {
  int major = 0, minor = 0;
  std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor);
  return major < 2 || (major == 2 && minor <= 36);
}

#define REQUIRE_READY()                           \
  do {                                            \
    if (!ready_) {                                \
      if (!localedefFound_) GTEST_SKIP() << why_; \
      FAIL() << why_;                             \
    }                                             \
  } while (false)

TEST_P(GettextLookup, PicksTheSameCatalogAsGettext) {
  REQUIRE_READY();
  const LookupCase& c = GetParam();
  const Environment environment(c.language, c.lcAll, c.lcMessages, c.lang);
  EXPECT_EQ(Theirs(folder_), c.glibcUpTo236 && GlibcUpTo236() ? c.glibcUpTo236 : c.expected)
      << "gettext";
  EXPECT_EQ(Ours(folder_), c.oursWhereEnglishIsListed ? c.oursWhereEnglishIsListed : c.expected)
      << "ours";
}

// glibc also reads names such as "german" or "deutsch" through locale.alias, the locales
// package's table of old locale names, where that package is installed; without it gettext
// does not know them either. Ours does not follow that table: a user's choice of language
// should not come out differently by whether a package is installed, and the names it lists
// are not the language codes a desktop sets.
TEST_F(GettextLookup, OldNamesFromLocaleAliasAreNotFollowed) {
  REQUIRE_READY();
  const Environment environment("german:fr", "de_DE.UTF-8", nullptr, nullptr);
  std::ifstream aliases("/usr/share/locale/locale.alias");
  bool listed = false;
  for (std::string line; std::getline(aliases, line);)
    listed = listed || line.starts_with("german");
  EXPECT_EQ(Theirs(folder_), listed ? "de" : "fr") << "gettext";
  EXPECT_EQ(Ours(folder_), "fr");
}

constexpr const char* kGerman = "de_DE.UTF-8";
constexpr const char* u = nullptr;

// Columns: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
INSTANTIATE_TEST_SUITE_P(
    Lookup, GettextLookup,
    testing::Values(
        // The language list and its entries' forms.
        LookupCase{"LanguageWithTerritory", "pt_BR", kGerman, u, u, "pt_BR"},
        LookupCase{"LanguageWithoutTerritory", "pt", kGerman, u, u, "pt"},
        LookupCase{"TerritoryFallsBackToItsLanguage", "pt_PT", kGerman, u, u, "pt"},
        LookupCase{"TerritoryBeforeTheNextEntry", "de_AT:fr", kGerman, u, u, "de_AT"},
        LookupCase{"ItsLanguageBeforeTheNextEntry", "de_CH:fr", kGerman, u, u, "de"},
        LookupCase{"NoCatalogBeforeOne", "ko:fr", kGerman, u, u, "fr"},
        LookupCase{"CatalogWithoutTheTextBeforeOne", "it:fr", kGerman, u, u, "fr"},
        LookupCase{"EmptyEntriesArePassedOver", ":ko::fr:", kGerman, u, u, "fr"},
        LookupCase{"EmptyEntryBetweenTwo", "de::fr", kGerman, u, u, "de"},
        LookupCase{"CEntryEndsTheList", "ko:C:fr", kGerman, u, u, kEnglish},
        LookupCase{"PosixEntryEndsTheList", "ko:POSIX:fr", kGerman, u, u, kEnglish},
        LookupCase{"CUtf8EntryEndsTheList", "C.UTF-8:fr", kGerman, u, u, kEnglish, u, "fr"},
        LookupCase{"NoListedLanguageHasACatalog", "ko:ja", kGerman, u, u, kEnglish},
        LookupCase{"EntryWithCodeset", "de_AT.UTF-8", kGerman, u, u, "de_AT"},
        LookupCase{"EntryWithModifier", "sr_ME@latin", kGerman, u, u, "sr@latin"},
        LookupCase{"ModifierWithoutACatalogFallsBack", "de_AT@euro", kGerman, u, u, "de_AT"},
        LookupCase{"UnknownModifierFallsBack", "sr_RS@ijekavian", kGerman, u, u, "sr"},
        LookupCase{"LanguageOfALocaleNotInstalled", "fr_FR", kGerman, u, u, "fr"},
        // The C locales.
        LookupCase{"LanguageIgnoredInTheCLocale", "de", "C", u, u, kEnglish},
        LookupCase{"LanguageIgnoredInPosix", "de", "POSIX", u, u, kEnglish},
        LookupCase{"LanguageIgnoredInCUtf8", "fr", "C.UTF-8", u, u, kEnglish, u, "fr"},
        LookupCase{"LanguageIgnoredInCUtf8Messages", "fr", u, "C.UTF-8", kGerman, kEnglish, u,
                   "fr"},
        LookupCase{"CUtf8AloneIsEnglish", u, "C.UTF-8", u, u, kEnglish},
        LookupCase{"NothingSetIsEnglish", "de", u, u, u, kEnglish},
        // Which variable names the locale.
        LookupCase{"LcAllAlone", u, kGerman, u, u, "de"},
        LookupCase{"LcAllOverLcMessagesAndLang", u, kGerman, "sr_RS.UTF-8@latin", "C.UTF-8", "de"},
        LookupCase{"LcMessagesOverLang", u, u, kGerman, "C.UTF-8", "de"},
        LookupCase{"LcMessagesInCOverLang", "fr", u, "C", kGerman, kEnglish},
        LookupCase{"LangAlone", u, u, u, kGerman, "de"},
        LookupCase{"LanguageOverLang", "fr", u, u, kGerman, "fr"},
        LookupCase{"EmptyLcAllIsUnset", u, "", u, kGerman, "de"},
        LookupCase{"EmptyLanguageIsUnset", "", kGerman, u, u, "de"},
        // A locale the machine does not have puts the whole process in the C locale.
        LookupCase{"LocaleNotInstalled", "de", "fr_FR.UTF-8", u, u, kEnglish},
        LookupCase{"AnotherCategoryNotInstalled", u, u, kGerman, "fr_FR.UTF-8", kEnglish},
        // Codesets and modifiers in the locale's name.
        LookupCase{"LocaleWithModifier", u, "de_DE@euro", u, u, "de"},
        LookupCase{"LocaleWithCodesetAndModifier", u, "sr_RS.UTF-8@latin", u, u, "sr@latin"},
        // English, which gettext finds no catalog of and goes on past; ours stops at it.
        LookupCase{"EnglishFirst", "en:de", kGerman, u, u, "de", kEnglish},
        LookupCase{"EnglishWithTerritoryFirst", "en_GB:fr", kGerman, u, u, "fr", kEnglish},
        LookupCase{"EnglishLocaleBeforeNothing", u, "en_US.UTF-8", u, u, kEnglish},
        LookupCase{"EnglishLast", "de:en", kGerman, u, u, "de"},
        LookupCase{"LanguageInAnEnglishLocale", "fr", "en_US.UTF-8", u, u, "fr"}),
    CaseName());

}  // namespace
