// SPDX-License-Identifier: MIT
// Fuzzes the form-description reader's parser and its value conversions: any text must
// either parse or raise EReadError, and any value must convert or raise EPropertyError.
#include <cstdint>
#include <string>

#include "platform/vcl/FormReader.h"

namespace {

void Convert(const TObjectNode& node) {
  for (const TPropertyNode& property : node.Properties) {
    for (auto convert :
         {+[](const TValue& v) { return static_cast<long long>(AsInteger(v)); },
          +[](const TValue& v) { return static_cast<long long>(AsColor(v)); },
          +[](const TValue& v) { return static_cast<long long>(AsCharset(v)); },
          +[](const TValue& v) { return static_cast<long long>(AsFontStyles(v)); },
          +[](const TValue& v) { return static_cast<long long>(AsBoolean(v)); },
          +[](const TValue& v) { return static_cast<long long>(AsString(v).size()); }}) {
      try {
        convert(property.Value);
      } catch (const EPropertyError&) {
      }
    }
  }
  for (const TObjectNode& child : node.Children) Convert(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Convert(ParseFormDescription(text));
  } catch (const EReadError&) {
  }
  return 0;
}
