// SPDX-License-Identifier: MIT
// What the fuzzers themselves hold a reply's lines to, read from RFC 9110 and 9112 and kept
// apart from the layer's code, so that its verdicts have something to be checked against.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/wininet/ProtocolText.h"

namespace fuzzrules {

using wininet::EqualsNoCase;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// tchar (RFC 9110, 5.6.2).
inline bool IsTchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

inline bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTchar(c)) return false;
  }
  return true;
}

inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A line without its CR LF or lone LF.
inline std::string_view Text(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A CR or NUL inside a line, which no field holds (RFC 9110, 5.5).
inline bool HasForbiddenByte(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\0') return true;
  }
  return false;
}

// field-line = field-name ":" OWS field-value OWS, with no CR or NUL anywhere in it
// (RFC 9112, 5; RFC 9110, 5.5): a token right before the colon, and nothing else before it.
inline bool IsFieldLine(std::string_view text) {
  if (HasForbiddenByte(text)) return false;
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && IsToken(text.substr(0, colon));
}

inline std::vector<std::string_view> Elements(std::string_view value) {
  std::vector<std::string_view> elements;
  while (true) {
    const std::size_t comma = value.find(',');
    elements.push_back(Trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) return elements;
    value.remove_prefix(comma + 1);
  }
}

// How one block frames its body (RFC 9112, 6.1 and 6.3): chunked at most once and last, no
// coding but identity besides it, and every length the same decimal number within a signed
// 64-bit size.
struct Framing {
  bool codingsValid = true;
  bool chunked = false;
  bool lengthsValid = true;
  bool anyCoding = false;
  bool anyLength = false;
  std::uint64_t length = 0;

  bool Valid() const { return codingsValid && lengthsValid; }

  void Field(std::string_view name, std::string_view value) {
    if (EqualsNoCase(name, "transfer-encoding")) Coding(value);
    if (EqualsNoCase(name, "content-length")) Length(value);
  }

  void Coding(std::string_view value) {
    anyCoding = true;
    for (std::string_view coding : Elements(value)) {
      if (coding.empty()) continue;
      if (chunked || !(EqualsNoCase(coding, "chunked") || EqualsNoCase(coding, "identity"))) {
        codingsValid = false;
      }
      chunked = chunked || EqualsNoCase(coding, "chunked");
    }
  }

  void Length(std::string_view value) {
    for (std::string_view element : Elements(value)) {
      std::uint64_t number = 0;
      bool valid = !element.empty();
      for (char c : element) {
        if (c < '0' || c > '9' || number > static_cast<std::uint64_t>(INT64_MAX - (c - '0')) / 10) {
          valid = false;
          break;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!valid || (anyLength && number != length)) lengthsValid = false;
      anyLength = true;
      length = number;
    }
  }
};

}  // namespace fuzzrules
