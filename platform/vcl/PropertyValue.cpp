// SPDX-License-Identifier: MIT
#include "platform/vcl/PropertyValue.h"

#include <climits>
#include <cstring>

namespace {

template <typename T>
struct Named {
  const char* name;
  T value;
};

constexpr Named<TColor> kColors[] = {
    {"clBlack", clBlack},   {"clWhite", clWhite},           {"clBtnFace", clBtnFace},
    {"clWindow", clWindow}, {"clWindowText", clWindowText},
};

constexpr Named<int> kCharsets[] = {
    {"ANSI_CHARSET", 0},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", 2},
};

constexpr Named<TFontStyles> kStyles[] = {
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
};

template <typename T, std::size_t N>
bool Lookup(const Named<T> (&table)[N], const std::string& name, T& value) {
  for (const auto& entry : table) {
    if (name == entry.name) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

}  // namespace

int AsInteger(const TValue& Value) {
  if (Value.Type != TValue::Kind::Integer) throw EPropertyError("an integer is expected");
  if (Value.Integer < INT_MIN || Value.Integer > INT_MAX) {
    throw EPropertyError("the integer is out of range");
  }
  return static_cast<int>(Value.Integer);
}

std::string AsString(const TValue& Value) {
  if (Value.Type != TValue::Kind::String) throw EPropertyError("a quoted string is expected");
  return Value.Text;
}

std::string AsIdentifier(const TValue& Value) {
  if (Value.Type != TValue::Kind::Identifier) throw EPropertyError("an identifier is expected");
  return Value.Text;
}

bool AsBoolean(const TValue& Value) {
  const std::string name = Value.Type == TValue::Kind::Identifier ? Value.Text : "";
  if (name == "True") return true;
  if (name == "False") return false;
  throw EPropertyError("True or False is expected");
}

TColor AsColor(const TValue& Value) {
  if (Value.Type == TValue::Kind::Integer) return static_cast<TColor>(Value.Integer);
  TColor color;
  if (Value.Type == TValue::Kind::Identifier && Lookup(kColors, Value.Text, color)) return color;
  throw EPropertyError("a colour is expected");
}

int AsCharset(const TValue& Value) {
  if (Value.Type == TValue::Kind::Integer) return AsInteger(Value);
  int charset;
  if (Value.Type == TValue::Kind::Identifier && Lookup(kCharsets, Value.Text, charset)) {
    return charset;
  }
  throw EPropertyError("a character set is expected");
}

TFontStyles AsFontStyles(const TValue& Value) {
  if (Value.Type != TValue::Kind::Set) throw EPropertyError("a set of font styles is expected");
  TFontStyles styles = 0;
  for (const std::string& element : Value.Elements) {
    TFontStyles style;
    if (!Lookup(kStyles, element, style)) throw EPropertyError("unknown font style " + element);
    styles |= style;
  }
  return styles;
}
