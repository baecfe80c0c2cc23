// SPDX-License-Identifier: MIT
#include "platform/rtl/Utf8.h"

#include <cstdint>

namespace {

struct Lead {
  int continuations;       // -1: not a lead byte
  std::uint8_t low, high;  // the range of the first continuation byte
  char32_t bits;
};

// Table 3-7 of the Unicode standard: the first continuation byte's range is what excludes
// overlong forms, surrogates and values past U+10FFFF.
Lead Classify(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, b & 0x1Fu};
  if (b == 0xE0) return {2, 0xA0, 0xBF, b & 0x0Fu};
  if (b == 0xED) return {2, 0x80, 0x9F, b & 0x0Fu};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, b & 0x0Fu};
  if (b == 0xF0) return {3, 0x90, 0xBF, b & 0x07u};
  if (b == 0xF4) return {3, 0x80, 0x8F, b & 0x07u};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, b & 0x07u};
  return {-1, 0, 0, 0};
}

}  // namespace

std::u16string Utf8Decode(std::string_view S) {
  std::u16string out;
  out.reserve(S.size());
  std::size_t i = 0;
  while (i < S.size()) {
    const auto b = static_cast<std::uint8_t>(S[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const Lead lead = Classify(b);
    ++i;
    if (lead.continuations < 0) continue;  // a stray continuation byte or an invalid lead
    char32_t cp = lead.bits;
    int taken = 0;
    while (taken < lead.continuations && i < S.size()) {
      const auto c = static_cast<std::uint8_t>(S[i]);
      const std::uint8_t low = taken == 0 ? lead.low : 0x80;
      const std::uint8_t high = taken == 0 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      cp = (cp << 6) | (c & 0x3Fu);
      ++taken;
      ++i;
    }
    // An incomplete sequence is dropped as a whole; the byte that broke it starts afresh.
    if (taken < lead.continuations) continue;
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}
