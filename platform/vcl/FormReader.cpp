// SPDX-License-Identifier: MIT
#include "platform/vcl/FormReader.h"

#include <string_view>

#include "platform/vcl/ClassRegistry.h"
#include "platform/vcl/Form.h"

namespace {

[[noreturn]] void Fail(int line, const std::string& where, const std::string& why) {
  std::string message = "Error reading form description, line " + std::to_string(line);
  if (!where.empty()) message += ", " + where;
  throw EReadError(message + ": " + why);
}

// A description reads the same in every process locale, and the toolkit sets that locale
// from the environment: in a Latin-1 or Turkish one the C library counts bytes above 0x7F
// as letters, so names and numbers are told by ASCII alone.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s) {
    if (!IsIdentChar(c)) return false;
  }
  return true;
}

bool IsDottedName(std::string_view s) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    if (!IsIdentifier(s.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// One value, which must fill `text` exactly; false when it is malformed.
bool ParseValue(std::string_view text, TValue& value) {
  if (text.empty()) return false;
  if (text[0] == '\'') {
    value.Type = TValue::Kind::String;
    std::size_t i = 1;
    for (;;) {
      if (i >= text.size()) return false;
      if (text[i] == '\'') {
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          value.Text += '\'';
          i += 2;
          continue;
        }
        return i + 1 == text.size();
      }
      value.Text += text[i++];
    }
  }
  if (text[0] == '[') {
    if (text.back() != ']') return false;
    value.Type = TValue::Kind::Set;
    std::string_view inner = Trim(text.substr(1, text.size() - 2));
    while (!inner.empty()) {
      const std::size_t comma = inner.find(',');
      const std::string_view element = Trim(inner.substr(0, comma));
      if (!IsIdentifier(element)) return false;
      value.Elements.emplace_back(element);
      if (comma == std::string_view::npos) break;
      inner = inner.substr(comma + 1);
      if (Trim(inner).empty()) return false;
    }
    return true;
  }
  if (text[0] == '-' || IsDigit(text[0])) {
    const bool negative = text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 12) return false;
    long long number = 0;
    for (char c : digits) {
      if (!IsDigit(c)) return false;
      number = number * 10 + (c - '0');
    }
    value.Type = TValue::Kind::Integer;
    value.Integer = negative ? -number : number;
    return true;
  }
  if (!IsIdentifier(text)) return false;
  value.Type = TValue::Kind::Identifier;
  value.Text = std::string(text);
  return true;
}

class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines_.emplace_back(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
  }

  TObjectNode ParseDocument() {
    if (!NextLine()) Fail(0, "", "the description is empty");
    TObjectNode root = ParseObject();
    if (NextLine()) Fail(current_ + 1, "", "text after the last 'end'");
    return root;
  }

 private:
  // Moves to the next line that is not blank; false at the end.
  bool NextLine() {
    while (++current_ < static_cast<int>(lines_.size())) {
      if (!Trim(lines_[static_cast<std::size_t>(current_)]).empty()) return true;
    }
    return false;
  }

  std::string_view Line() const { return Trim(lines_[static_cast<std::size_t>(current_)]); }

  // Parses the object that starts on the current line, up to its 'end'.
  TObjectNode ParseObject() {
    const int lineNumber = current_ + 1;
    std::string_view line = Line();
    if (!line.starts_with("object ")) Fail(lineNumber, "", "'object Name: TClass' is expected");
    line.remove_prefix(7);
    const std::size_t colon = line.find(':');
    TObjectNode node;
    node.Line = lineNumber;
    node.Name = std::string(Trim(line.substr(0, colon)));
    node.ClassName =
        colon == std::string_view::npos ? "" : std::string(Trim(line.substr(colon + 1)));
    if (!IsIdentifier(node.Name) || !IsIdentifier(node.ClassName)) {
      Fail(lineNumber, "", "'object Name: TClass' is expected");
    }
    for (;;) {
      if (!NextLine()) Fail(static_cast<int>(lines_.size()), node.Name, "'end' is missing");
      const std::string_view inner = Line();
      if (inner == "end") return node;
      if (inner.starts_with("object ")) {
        node.Children.push_back(ParseObject());
        continue;
      }
      const std::size_t equals = inner.find('=');
      const std::string name =
          std::string(Trim(inner.substr(0, equals == std::string_view::npos ? 0 : equals)));
      if (equals == std::string_view::npos || !IsDottedName(name)) {
        Fail(current_ + 1, node.Name, "'Property = Value' is expected");
      }
      TPropertyNode property;
      property.Name = name;
      property.Line = current_ + 1;
      if (!ParseValue(Trim(inner.substr(equals + 1)), property.Value)) {
        Fail(property.Line, node.Name + "." + name, "the value is malformed");
      }
      node.Properties.push_back(std::move(property));
    }
  }

  std::vector<std::string_view> lines_;
  int current_ = -1;
};

void SetProperties(TControl& control, const TObjectNode& node, TForm& root) {
  for (const TPropertyNode& property : node.Properties) {
    try {
      control.SetProperty(property.Name, property.Value, root);
    } catch (const EPropertyError& e) {
      Fail(property.Line, node.Name + "." + property.Name, e.Message());
    }
  }
}

}  // namespace

TObjectNode ParseFormDescription(const std::string& Text) { return Parser(Text).ParseDocument(); }

void ReadForm(TForm& Form, const std::string& Text) {
  const TObjectNode root = ParseFormDescription(Text);
  const TPublished& published = Form.Published();
  if (root.ClassName != published.ClassName()) {
    Fail(root.Line, root.Name,
         "the class " + root.ClassName + " is not the form's class " + published.ClassName());
  }
  Form.SetName(root.Name);
  SetProperties(Form, root, Form);
  for (const TObjectNode& child : root.Children) {
    if (!child.Children.empty()) {
      Fail(child.Children.front().Line, child.Children.front().Name,
           "a " + child.ClassName + " cannot hold other controls");
    }
    if (Form.FindComponent(child.Name) != nullptr) {
      Fail(child.Line, child.Name, "a component of this name exists already");
    }
    TControl* control = CreateControlOfClass(child.ClassName, &Form);
    if (control == nullptr)
      Fail(child.Line, child.Name, "the class " + child.ClassName + " is unknown");
    control->SetName(child.Name);
    control->SetParent(&Form);
    if (!published.BindField(Form, child.Name, control)) {
      Fail(child.Line, child.Name, "the form has no published field of this name and class");
    }
    SetProperties(*control, child, Form);
  }
}
