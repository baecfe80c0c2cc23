// SPDX-License-Identifier: MIT
// Fuzzes decoding and appending the pieces: the input is split into reads as a server
// might deliver them, and FetchPageText runs over them through the scripted Internet
// client. Whatever the bytes, the fetch must not crash, and in a UTF-8 locale the text
// must be valid UTF-8 made only of whole characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rtl/Utf8.h"
#include "src/Unit1.h"
#include "tests/support/ScriptedInternet.h"

namespace {

bool IsValidUtf8(const std::string& text) {
  // Decoding drops anything ill-formed, so valid text decodes and re-encodes to itself.
  const std::u16string wide = Utf8Decode(text);
  std::string again;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      again += static_cast<char>(cp);
    } else if (cp < 0x800) {
      again += static_cast<char>(0xC0 | (cp >> 6));
      again += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      again += static_cast<char>(0xE0 | (cp >> 12));
      again += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      again += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      again += static_cast<char>(0xF0 | (cp >> 18));
      again += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      again += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      again += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return again == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool locale = (setenv("LC_ALL", "C.UTF-8", 1), true);
  static_cast<void>(locale);
  ResetScript();
  // Each read is introduced by one byte giving its length (1 to 256), as servers deliver
  // bodies in reads of any size.
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::size_t{data[at]} + 1;
    ++at;
    const std::size_t take = length < size - at ? length : size - at;
    Script().reads.emplace_back(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  std::string text;
  FetchPageText("fuzz", "http://fuzz.invalid/", text);
  if (text.size() > Script().reads.size() * PieceLength * 4) std::abort();
  if (!IsValidUtf8(text)) std::abort();
  return 0;
}
