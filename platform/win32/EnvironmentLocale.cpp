// SPDX-License-Identifier: MIT
#include "platform/win32/EnvironmentLocale.h"

#include <locale.h>

#include <cstdlib>

namespace {

// A category outside POSIX's six has no variable of its own here: LC_ALL and LANG decide.
const char* CategoryVariable(int category) {
  switch (category) {
    case LC_CTYPE:
      return "LC_CTYPE";
    case LC_NUMERIC:
      return "LC_NUMERIC";
    case LC_TIME:
      return "LC_TIME";
    case LC_COLLATE:
      return "LC_COLLATE";
    case LC_MONETARY:
      return "LC_MONETARY";
    case LC_MESSAGES:
      return "LC_MESSAGES";
    default:
      return nullptr;
  }
}

}  // namespace

std::string EnvironmentLocaleName(int Category) {
  for (const char* variable : {"LC_ALL", CategoryVariable(Category), "LANG"}) {
    if (variable == nullptr) continue;
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}
