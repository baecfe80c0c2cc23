// SPDX-License-Identifier: MIT
// Letters and case in protocol text (schemes, header names, codings), which are ASCII
// whatever the process locale says: the toolkit sets that locale from the environment, and
// in a Turkish one "LOCATION" would not lower to "location".
#pragma once

#include <cstddef>
#include <string_view>

namespace wininet {

constexpr bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace wininet
