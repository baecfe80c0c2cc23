// SPDX-License-Identifier: MIT
// Reading a form description: the framework's object notation, nested blocks of
//   object Name: TClass
//     Property = Value
//   end
// whose values are integers, 'quoted strings', identifiers and [sets].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/vcl/PropertyValue.h"

class TForm;

// Says which line, object and property a description went wrong at.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

struct TPropertyNode {
  std::string Name;
  TValue Value;
  int Line = 0;
};

struct TObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TPropertyNode> Properties;
  std::vector<TObjectNode> Children;
};

// The description's one top-level object. Throws EReadError.
TObjectNode ParseFormDescription(const std::string& Text);

// Reads Text into Form: the top object must be of Form's class; each child is created by
// class name, given its properties by name, and bound to the form's published field of
// the same name; events bind to the form's published methods. Throws EReadError.
void ReadForm(TForm& Form, const std::string& Text);
