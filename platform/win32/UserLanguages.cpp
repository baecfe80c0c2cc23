// SPDX-License-Identifier: MIT
#include "platform/win32/UserLanguages.h"

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/win32/EnvironmentLocale.h"

namespace {

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// C.UTF-8 and any other C.<codeset> are the C locale with another character set: gettext
// translates nothing in them either, and they end a LANGUAGE list as C does. (glibc took
// LANGUAGE in C.UTF-8 until 2.36, Debian 12's; GNU gettext and later glibc do not.)
bool IsCLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// setlocale(LC_ALL, "") fails as a whole when the locale of any one category is not
// installed, and leaves the process in the C locale, where gettext translates nothing; an
// empty name makes newlocale read the same variables, category by category.
bool EnvironmentLocaleInstalled() {
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

void AddOnce(std::vector<std::string>& languages, std::string language) {
  if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
    languages.push_back(std::move(language));
  }
}

// language[_territory][.codeset][@modifier]: the codeset is the catalogs' business, not the
// language's, so it goes; then, as gettext tries them, with the modifier before without it,
// and the territory before without it.
void AddWithFallbacks(std::vector<std::string>& languages, std::string_view entry) {
  std::string_view modifier;
  if (const auto at = entry.find('@'); at != std::string_view::npos) {
    modifier = entry.substr(at);
    entry = entry.substr(0, at);
  }
  entry = entry.substr(0, entry.find('.'));
  std::string_view territory;
  if (const auto underscore = entry.find('_'); underscore != std::string_view::npos) {
    territory = entry.substr(underscore);
    entry = entry.substr(0, underscore);
  }
  if (entry.empty()) return;
  const std::string language(entry);
  if (!modifier.empty()) {
    if (!territory.empty())
      AddOnce(languages, language + std::string(territory) + std::string(modifier));
    AddOnce(languages, language + std::string(modifier));
  }
  if (!territory.empty()) AddOnce(languages, language + std::string(territory));
  AddOnce(languages, language);
}

}  // namespace

std::vector<std::string> UserLanguages() {
  std::vector<std::string> languages;
  const std::string locale = EnvironmentLocaleName(LC_MESSAGES);
  if (IsCLocale(locale) || !EnvironmentLocaleInstalled()) return languages;
  std::string_view list = Variable("LANGUAGE");
  if (list.empty()) list = locale;
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (!entry.empty() && IsCLocale(entry)) break;
    AddWithFallbacks(languages, entry);
  }
  return languages;
}
