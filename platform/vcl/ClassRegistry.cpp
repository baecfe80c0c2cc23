// SPDX-License-Identifier: MIT
#include "platform/vcl/ClassRegistry.h"

#include <map>

namespace {

// Function-local, so registrations from other files' static initialisers find it built.
std::map<std::string, TControlFactory>& Registry() {
  static std::map<std::string, TControlFactory> registry;
  return registry;
}

}  // namespace

void RegisterClass(const std::string& ClassName, TControlFactory Factory) {
  Registry()[ClassName] = Factory;
}

TControl* CreateControlOfClass(const std::string& ClassName, TComponent* Owner) {
  auto it = Registry().find(ClassName);
  return it == Registry().end() ? nullptr : it->second(Owner);
}
