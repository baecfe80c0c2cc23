// SPDX-License-Identifier: MIT
// The locales the tests make, kept from one test to the next: a kept one must answer as a
// fresh one does, or every test that needs it would skip, checking nothing, from the
// second run on.
#include "tests/support/MadeLocale.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/EnvScope.h"

namespace {

// A cache folder of the test's own, so the first locale is surely made and the second surely
// kept, whatever earlier runs left.
class Cache {
 public:
  Cache() {
    std::string pattern = std::filesystem::temp_directory_path() / "moonpeek-locales.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Cache() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(MadeLocale, AKeptLocaleAnswersAsTheOneJustMade) {
  const Cache cache;
  ASSERT_FALSE(cache.Path().empty());
  const EnvScope kept("MOONPEEK_TEST_LOCALES", cache.Path().c_str());
  // A small character set: made in a fraction of a second.
  const char* const name = "en_US.ISO-8859-1";
  {
    const MadeLocale fresh("en_US", "ISO-8859-1", name);
    REQUIRE_LOCALE(fresh);
  }
  const MadeLocale again("en_US", "ISO-8859-1", name);
  EXPECT_TRUE(again.Made()) << again.Why();
  EXPECT_TRUE(again.LocaledefFound());
  EXPECT_EQ(again.Why(), "");
  const locale_t opened = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  EXPECT_NE(opened, static_cast<locale_t>(0));
  if (opened != static_cast<locale_t>(0)) freelocale(opened);
}

}  // namespace
