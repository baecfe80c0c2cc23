// SPDX-License-Identifier: MIT
#include "platform/win32/EnvironmentLocale.h"

#include <locale.h>
#include <unistd.h>

#include <array>
#include <cstddef>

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

// The value in `entry` when it is "name=value", else null; read no further than `entry`'s end.
const char* ValueIfNamed(const char* entry, const char* name) {
  for (; *name != '\0'; ++name, ++entry) {
    if (*entry != *name) return nullptr;
  }
  return *entry == '=' ? entry + 1 : nullptr;
}

}  // namespace

// Each variable as getenv finds it, the first entry of its name, but all in one pass over the
// environment rather than one each: the code set's converter asks for every piece of a page,
// and getenv's three passes were 6 % of a fetch's instructions.
std::string EnvironmentLocaleName(int Category) {
  const std::array<const char*, 3> names{"LC_ALL", CategoryVariable(Category), "LANG"};
  std::array<const char*, names.size()> values{};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if ((*entry)[0] != 'L') continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (values[i] == nullptr && names[i] != nullptr) values[i] = ValueIfNamed(*entry, names[i]);
    }
  }
  for (const char* value : values) {
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}
