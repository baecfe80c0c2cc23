// SPDX-License-Identifier: MIT
// The control classes a form description may name, by class name. Each control class
// registers itself in its own file, with REGISTER_CONTROL(TButton) beside its definition;
// the framework's library is linked whole (platform/vcl/CMakeLists.txt), so the linker
// keeps every registration even where no code of a program names the class.
#pragma once

#include <string>

class TComponent;
class TControl;

using TControlFactory = TControl* (*)(TComponent* Owner);

void RegisterClass(const std::string& ClassName, TControlFactory Factory);
// A new control of that class owned by Owner, or nullptr for a class nobody registered.
TControl* CreateControlOfClass(const std::string& ClassName, TComponent* Owner);

// Registers a class while the program starts.
struct TClassRegistration {
  TClassRegistration(const char* ClassName, TControlFactory Factory) {
    RegisterClass(ClassName, Factory);
  }
};

#define REGISTER_CONTROL(Class)                        \
  static const TClassRegistration Class##Registration( \
      #Class, [](TComponent* Owner) -> TControl* { return new Class(Owner); })
