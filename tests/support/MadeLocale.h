// SPDX-License-Identifier: MIT
// A locale compiled for a test with glibc's localedef, which LOCPATH names while the object
// lives. So a test can run in a locale the machine has not generated, or one no machine ships.
// It is kept in the folder MOONPEEK_TEST_LOCALES names (the build sets it for every test) and
// reused from there; without that, it is made in a private folder and removed after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/EnvScope.h"

class MadeLocale {
 public:
  // `source` and `charmap` as localedef's -i and -f take them; `name` is what LC_ALL or
  // setlocale then names.
  MadeLocale(const std::string& source, const std::string& charmap, std::string name);
  ~MadeLocale();
  MadeLocale(const MadeLocale&) = delete;
  MadeLocale& operator=(const MadeLocale&) = delete;

  // False when localedef or the locale's sources are missing; Why() says which.
  bool Made() const { return made_; }
  // Without localedef a test has no locale to run in; with it, a locale it cannot make
  // means the machine lacks what the install script puts there.
  bool LocaledefFound() const { return localedefFound_; }
  const std::string& Why() const { return why_; }
  const std::string& Name() const { return name_; }

 private:
  // Points LOCPATH at the folder the locale is in.
  void Use(const std::string& folder);

  std::string dir_;
  std::string name_;
  bool made_ = false;
  bool localedefFound_ = false;
  std::string why_;
  std::unique_ptr<EnvScope> locpath_;
};

// Goes on with the test when `locale` is there, made now or kept from before; skips it, saying
// so, only where the machine has no localedef; fails it on any other reason. A warm cache
// never skips, whatever it says of localedef.
#define REQUIRE_LOCALE(locale)                                        \
  do {                                                                \
    if (!(locale).Made()) {                                           \
      if (!(locale).LocaledefFound()) GTEST_SKIP() << (locale).Why(); \
      FAIL() << (locale).Why();                                       \
    }                                                                 \
  } while (false)
