#include "platform/vcl/ClassRegistry.h"

#include <map>

#include "platform/vcl/Button.h"
#include "platform/vcl/Memo.h"

namespace {

std::map<std::string, TControlFactory>& Registry() {
  // The framework's own controls are always there; a program may add its own.
  static std::map<std::string, TControlFactory> registry = {
      {"TButton", [](TComponent* owner) -> TControl* { return new TButton(owner); }},
      {"TMemo", [](TComponent* owner) -> TControl* { return new TMemo(owner); }},
  };
  return registry;
}

}  // namespace

void RegisterClass(const std::string& ClassName, TControlFactory Factory) {
  Registry()[ClassName] = std::move(Factory);
}

TControl* CreateControlOfClass(const std::string& ClassName, TComponent* Owner) {
  auto it = Registry().find(ClassName);
  return it == Registry().end() ? nullptr : it->second(Owner);
}
