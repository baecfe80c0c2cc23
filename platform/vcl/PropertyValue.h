// SPDX-License-Identifier: MIT
// A property's value as a form description writes it, and its reading as a given type.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/vcl/Graphics.h"

struct TValue {
  enum class Kind { Integer, String, Identifier, Set };
  Kind Type = Kind::Integer;
  long long Integer = 0;
  std::string Text;                   // a string's content, or an identifier
  std::vector<std::string> Elements;  // a set's identifiers
};

// A property that does not exist or a value it cannot take; the reader adds where.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

int AsInteger(const TValue& Value);
std::string AsString(const TValue& Value);
bool AsBoolean(const TValue& Value);
TColor AsColor(const TValue& Value);
int AsCharset(const TValue& Value);
TFontStyles AsFontStyles(const TValue& Value);
std::string AsIdentifier(const TValue& Value);
