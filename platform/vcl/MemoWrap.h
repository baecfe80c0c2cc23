// SPDX-License-Identifier: MIT
// When the memo breaks its text anywhere instead of at word boundaries.
#pragma once

#include <cstddef>

// Wrapping at word boundaries, falling back to anywhere, takes the toolkit time quadratic
// in a word's length: 24 s for one word of 660,000 characters. A word that long is broken
// anywhere by either mode, so a text holding one is broken anywhere throughout and shows
// the same.
inline constexpr std::size_t kLongestWrappedWord = 4096;

// Whether the text, a sequence of characters that answer isSpace(), holds a word longer
// than kLongestWrappedWord. A template so that the toolkit's string type stays out of here.
template <typename Text>
bool MemoBreaksAnywhere(const Text& text) {
  std::size_t run = 0;
  for (const auto& c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestWrappedWord) return true;
  }
  return false;
}
