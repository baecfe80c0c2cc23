// The control classes a form description may name, by class name.
#pragma once

#include <functional>
#include <string>

class TComponent;
class TControl;

using TControlFactory = std::function<TControl*(TComponent* Owner)>;

void RegisterClass(const std::string& ClassName, TControlFactory Factory);
// A new control of that class owned by Owner, or nullptr for a class nobody registered.
TControl* CreateControlOfClass(const std::string& ClassName, TComponent* Owner);
