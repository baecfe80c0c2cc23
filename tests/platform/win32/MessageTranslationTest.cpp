// SPDX-License-Identifier: MIT
// The system's message texts in the user's language, from the catalogs built in this tree,
// through FormatMessageA and through the errors the program raises.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/OSError.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FormatMessage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageTable.h"
#include "platform/win32/MessageTranslations.h"
#include "platform/win32/MoCatalog.h"
#include "platform/wininet/InternetErrors.h"
#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string Format(DWORD code, DWORD languageId = 0) {
  std::string buffer(256, 'x');
  buffer.resize(FormatMessageA(kSystem, nullptr, code, languageId, buffer.data(), 256, nullptr));
  return buffer;
}

std::string RaisedMessage(DWORD code) {
  try {
    RaiseLastOSError(code);
  } catch (const EOSError& e) {
    return e.Message();
  }
  return "nothing raised";
}

std::vector<std::span<const MessageEntry>> BothTables() {
  wininet::RegisterInternetMessages();
  return {SystemMessages(), wininet::InternetMessages()};
}

// The tests set the languages themselves, whatever the test command's environment says.
class Languages {
 public:
  Languages(const char* locale, const char* language)
      : lcAll_("LC_ALL", locale), language_("LANGUAGE", language) {}

 private:
  EnvScope lcAll_;
  EnvScope lcMessages_{"LC_MESSAGES", nullptr};
  EnvScope lang_{"LANG", nullptr};
  EnvScope language_;
};

// Every text of both tables, in every language po/LINGUAS lists: a row added to a table
// without its translations fails here. Each fits the buffer SysErrorMessage gives, with the
// CR LF, and ends as a sentence of its language does.
TEST(MessageCatalogs, EveryTableTextIsTranslatedInEveryLanguage) {
  for (const char* language : {MOONPEEK_LANGUAGES}) {
    const std::string path =
        std::string(MOONPEEK_BUILD_LOCALEDIR) + "/" + language + "/LC_MESSAGES/moonpeek.mo";
    const std::optional<MoCatalog> catalog = MoCatalog::Read(path);
    ASSERT_TRUE(catalog) << path;
    for (const auto& table : BothTables()) {
      for (const MessageEntry& entry : table) {
        const std::optional<std::string_view> text = catalog->Find(entry.text);
        if (!text) {
          ADD_FAILURE() << language << " has no text for " << entry.name;
          continue;
        }
        EXPECT_LT(text->size() + 2, 256u) << language << " " << entry.name;
        EXPECT_TRUE(text->ends_with(".") || text->ends_with("\u3002"))
            << language << " " << entry.name << ": " << *text;
      }
    }
  }
}

struct LocaleCase {
  const char* name;
  const char* source;  // localedef's -i and -f
  const char* charmap;
  const char* locale;  // what LC_ALL names
  DWORD code;
  std::string text;  // in the locale's character set, without the CR LF
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }
};

class InTheUsersLocale : public testing::TestWithParam<LocaleCase> {};

// The error box's two lines: the program's own first line as ever, the system's text in the
// user's language and code page after it.
TEST_P(InTheUsersLocale, TheSystemTextIsTranslated) {
  const LocaleCase& c = GetParam();
  const MadeLocale made(c.source, c.charmap, c.locale);
  REQUIRE_LOCALE(made);
  Languages languages(c.locale, nullptr);
  BothTables();
  EXPECT_EQ(Format(c.code), c.text + "\r\n");
  std::string shown = c.text;
  if (shown.ends_with(".")) shown.pop_back();
  EXPECT_EQ(RaisedMessage(c.code),
            "System Error.  Code: " + std::to_string(c.code) + ".\r\n" + shown);
}

// The expected bytes of the non-UTF-8 rows are Python's encodings of the catalogs' texts, an
// oracle apart from the iconv the program converts with.
INSTANTIATE_TEST_SUITE_P(
    MessageTranslation, InTheUsersLocale,
    testing::Values(
        LocaleCase{"German", "de_DE", "UTF-8", "de_DE.UTF-8", ERROR_INTERNET_CANNOT_CONNECT,
                   "Es konnte keine Verbindung zum Server hergestellt werden."},
        LocaleCase{"French", "fr_FR", "UTF-8", "fr_FR.UTF-8", ERROR_INTERNET_CANNOT_CONNECT,
                   "Impossible d'établir une connexion avec le serveur."},
        LocaleCase{"Spanish", "es_ES", "UTF-8", "es_ES.UTF-8", ERROR_INTERNET_CANNOT_CONNECT,
                   "No se pudo establecer una conexión con el servidor."},
        LocaleCase{"BrazilianPortuguese", "pt_BR", "UTF-8", "pt_BR.UTF-8",
                   ERROR_INTERNET_CANNOT_CONNECT,
                   "Não foi possível estabelecer uma conexão com o servidor."},
        LocaleCase{"Russian", "ru_RU", "UTF-8", "ru_RU.UTF-8", ERROR_INTERNET_CANNOT_CONNECT,
                   "Не удалось установить соединение с сервером."},
        LocaleCase{"Japanese", "ja_JP", "UTF-8", "ja_JP.UTF-8", ERROR_INTERNET_CANNOT_CONNECT,
                   "サーバーに接続できませんでした。"},
        LocaleCase{"SimplifiedChinese", "zh_CN", "UTF-8", "zh_CN.UTF-8",
                   ERROR_INTERNET_CANNOT_CONNECT, "无法与服务器建立连接。"},
        LocaleCase{"BaseServicesTableToo", "de_DE", "UTF-8", "de_DE.UTF-8", ERROR_INVALID_HANDLE,
                   "Das Handle ist ungültig."},
        LocaleCase{"GermanInLatin1", "de_DE", "ISO-8859-1", "de_DE.ISO-8859-1",
                   ERROR_INTERNET_CONNECTION_RESET,
                   "Die Verbindung zum Server wurde zur\xfc"
                   "ckgesetzt."},
        LocaleCase{"FrenchInLatin1", "fr_FR", "ISO-8859-1", "fr_FR.ISO-8859-1",
                   ERROR_INTERNET_CONNECTION_RESET,
                   "La connexion avec le serveur a \xe9t\xe9 r\xe9initialis\xe9"
                   "e."},
        LocaleCase{
            "JapaneseInEucJp", "ja_JP", "EUC-JP", "ja_JP.EUC-JP", ERROR_INTERNET_CANNOT_CONNECT,
            "\xa5\xb5\xa1\xbc\xa5\xd0\xa1\xbc\xa4\xcb\xc0\xdc\xc2\xb3\xa4\xc7\xa4\xad\xa4\xde"
            "\xa4\xbb\xa4\xf3\xa4\xc7\xa4\xb7\xa4\xbf\xa1\xa3"},
        LocaleCase{
            "ChineseInGb2312", "zh_CN", "GB2312", "zh_CN.GB2312", ERROR_INTERNET_CONNECTION_RESET,
            "\xd3\xeb\xb7\xfe\xce\xf1\xc6\xf7\xb5\xc4\xc1\xac\xbd\xd3\xd2\xd1\xd6\xd8\xd6\xc3"
            "\xa1\xa3"},
        // Latin-1 has no Cyrillic: each letter is one '?', the rest stays.
        LocaleCase{"RussianInLatin1IsQuestionMarks", "ru_RU", "ISO-8859-1", "ru_RU.ISO-8859-1",
                   ERROR_INTERNET_CONNECTION_RESET, "?????????? ? ???????? ????????."}),
    CaseName());

struct ChoiceCase {
  const char* name;
  const char* language;  // LANGUAGE, nullptr: unset
  DWORD languageId;
  const char* text;  // for ERROR_INTERNET_CANNOT_CONNECT
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* kEnglish = "A connection with the server could not be made.";
constexpr const char* kGerman = "Es konnte keine Verbindung zum Server hergestellt werden.";
constexpr const char* kFrench = "Impossible d'établir une connexion avec le serveur.";

// Which language, for a user in a German UTF-8 locale.
class LanguageChoice : public testing::TestWithParam<ChoiceCase> {
 protected:
  static void SetUpTestSuite() {
    german_ = std::make_unique<MadeLocale>("de_DE", "UTF-8", "de_AT.UTF-8");
  }
  static void TearDownTestSuite() { german_.reset(); }
  static inline std::unique_ptr<MadeLocale> german_;
};

TEST_P(LanguageChoice, FollowsTheUsersLanguages) {
  REQUIRE_LOCALE(*german_);
  Languages languages("de_AT.UTF-8", GetParam().language);
  BothTables();
  EXPECT_EQ(Format(ERROR_INTERNET_CANNOT_CONNECT, GetParam().languageId),
            std::string(GetParam().text) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    MessageTranslation, LanguageChoice,
    testing::Values(ChoiceCase{"TheLocalesLanguageWithoutItsTerritory", nullptr, 0, kGerman},
                    ChoiceCase{"TheFirstOfLanguageThatHasACatalog", "fr:de", 0, kFrench},
                    // Esperanto and Interlingua, which Qt's translations do not cover either,
                    // have no catalog.
                    ChoiceCase{"ALanguageWithoutACatalogIsPassedOver", "eo:de", 0, kGerman},
                    ChoiceCase{"NoCatalogForAnyIsEnglish", "eo:ia", 0, kEnglish},
                    ChoiceCase{"EnglishFirstIsEnglish", "en_GB:de", 0, kEnglish},
                    ChoiceCase{"TheNeutralLanguagesUserDefault", nullptr, 0x0400, kGerman},
                    ChoiceCase{"TheNeutralLanguagesSystemDefault", nullptr, 0x0800, kGerman},
                    // A language named by its id, German's here, is one we keep only the
                    // English of.
                    ChoiceCase{"ALanguageIdOtherThanTheDefaultIsEnglish", nullptr, 0x0407,
                               kEnglish}),
    CaseName());

struct EnglishCase {
  const char* name;
  const char* source;  // nullptr: a locale glibc has built in
  const char* locale;
  const char* language;
  friend void PrintTo(const EnglishCase& c, std::ostream* os) { *os << c.name; }
};

class AsBefore : public testing::TestWithParam<EnglishCase> {};

// Every text of both tables, byte for byte what the tables hold.
TEST_P(AsBefore, EveryTextIsTheTablesEnglish) {
  const EnglishCase& c = GetParam();
  std::unique_ptr<MadeLocale> made;
  if (c.source != nullptr) {
    made = std::make_unique<MadeLocale>(c.source, "UTF-8", c.locale);
    REQUIRE_LOCALE(*made);
  }
  Languages languages(c.locale, c.language);
  for (const auto& table : BothTables()) {
    for (const MessageEntry& entry : table) {
      EXPECT_EQ(Format(entry.code), std::string(entry.text) + "\r\n") << entry.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MessageTranslation, AsBefore,
                         testing::Values(EnglishCase{"CLocale", nullptr, "C", nullptr},
                                         EnglishCase{"CLocaleIgnoresLanguage", nullptr, "C", "de"},
                                         EnglishCase{"CUtf8", nullptr, "C.UTF-8", nullptr},
                                         EnglishCase{"English", "en_US", "en_US.UTF-8", nullptr},
                                         EnglishCase{"ALocaleNotInstalledIsC", nullptr,
                                                     "de_NOWHERE.UTF-8", "de"}),
                         CaseName());

namespace fs = std::filesystem;

// Two folders laid out as share/locale, the first where the program looks first; a German
// locale to read them in.
class CatalogFolders : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    german_ = std::make_unique<MadeLocale>("de_DE", "UTF-8", "de_DE.UTF-8");
  }
  static void TearDownTestSuite() { german_.reset(); }

  void SetUp() override {
    REQUIRE_LOCALE(*german_);
    // No dot, underscore or at sign in it: a language named by this folder's path stays
    // whole when the language list takes off codesets, territories and modifiers.
    std::string pattern = "/tmp/moonpeek-catalogs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    first_ = root_ / "first";
    second_ = root_ / "second";
  }
  void TearDown() override {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  // Where a language's catalog goes in a folder, its folders made.
  static fs::path CatalogIn(const fs::path& folder, const std::string& language) {
    fs::create_directories(folder / language / "LC_MESSAGES");
    return folder / language / "LC_MESSAGES" / "moonpeek.mo";
  }
  // The catalog this tree built for a language.
  static fs::path Built(const std::string& language) {
    return fs::path(MOONPEEK_BUILD_LOCALEDIR) / language / "LC_MESSAGES" / "moonpeek.mo";
  }

  static inline std::unique_ptr<MadeLocale> german_;
  fs::path root_;
  fs::path first_;
  fs::path second_;
};

struct NotACatalogCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // puts it where the catalog would be
  friend void PrintTo(const NotACatalogCase& c, std::ostream* os) { *os << c.name; }
};

class WhereTheProgramLooksFirst : public CatalogFolders,
                                  public testing::WithParamInterface<NotACatalogCase> {};

// What is not a catalog in the first folder is passed over at once, for the next folder's
// catalog, or for English where there is none: a FIFO there held the first error report up
// for good.
TEST_P(WhereTheProgramLooksFirst, SomethingThatIsNotACatalogIsPassedOver) {
  GetParam().make(CatalogIn(first_, "de"));
  Languages languages("de_DE.UTF-8", nullptr);
  EXPECT_EQ(MessageCatalogs({first_, second_}).Translate(kEnglish), std::nullopt);
  fs::copy_file(Built("de"), CatalogIn(second_, "de"));
  EXPECT_EQ(MessageCatalogs({first_, second_}).Translate(kEnglish), kGerman);
}

INSTANTIATE_TEST_SUITE_P(
    MessageTranslation, WhereTheProgramLooksFirst,
    testing::Values(
        NotACatalogCase{"Fifo",
                        [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        NotACatalogCase{"Directory", [](const fs::path& path) { fs::create_directory(path); }},
        NotACatalogCase{"Device",
                        [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        NotACatalogCase{"SymlinkToAFifo",
                        [](const fs::path& path) {
                          const fs::path fifo = path.parent_path() / "fifo";
                          ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                          fs::create_symlink(fifo, path);
                        }}),
    CaseName());

// A catalog is read once, at the first message in its language: one changed on disk while
// the program runs does not change the texts it shows.
TEST_F(CatalogFolders, EachCatalogIsReadOnce) {
  const fs::path catalog = CatalogIn(first_, "de");
  fs::copy_file(Built("de"), catalog);
  Languages languages("de_DE.UTF-8", nullptr);
  MessageCatalogs catalogs({first_});
  EXPECT_EQ(catalogs.Translate(kEnglish), kGerman);
  fs::copy_file(Built("fr"), catalog, fs::copy_options::overwrite_existing);
  EXPECT_EQ(catalogs.Translate(kEnglish), kGerman);
  EXPECT_EQ(MessageCatalogs({first_}).Translate(kEnglish), kFrench);
}

// A language named by a path reads no catalog outside the folders: joined to a folder, an
// absolute one would take the folder's place.
TEST_F(CatalogFolders, ALanguageNamedByAPathReadsNothingOutsideTheFolders) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere / "LC_MESSAGES");
  fs::copy_file(Built("de"), elsewhere / "LC_MESSAGES" / "moonpeek.mo");
  fs::create_directories(first_);
  Languages languages("de_DE.UTF-8", elsewhere.c_str());
  EXPECT_EQ(MessageCatalogs({first_}).Translate(kEnglish), std::nullopt);
}

}  // namespace
