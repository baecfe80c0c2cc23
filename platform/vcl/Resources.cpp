// SPDX-License-Identifier: MIT
#include "platform/vcl/Resources.h"

#include <map>

namespace {

// Function-local, so registrations from other files' static initialisers find them built.
std::map<std::string, std::string>& Forms() {
  static std::map<std::string, std::string> forms;
  return forms;
}

std::map<std::string, const char* const*>& Icons() {
  static std::map<std::string, const char* const*> icons;
  return icons;
}

}  // namespace

void RegisterFormResource(const std::string& ClassName, std::string Description) {
  Forms()[ClassName] = std::move(Description);
}

const std::string* FindFormResource(const std::string& ClassName) {
  auto it = Forms().find(ClassName);
  return it == Forms().end() ? nullptr : &it->second;
}

void RegisterIconResource(const std::string& Name, const char* const* Xpm) { Icons()[Name] = Xpm; }

const char* const* FindIconResource(const std::string& Name) {
  auto it = Icons().find(Name);
  return it == Icons().end() ? nullptr : it->second;
}
