// SPDX-License-Identifier: MIT
// Fuzzes the rule for how a reply frames its body: its Transfer-Encoding and Content-Length
// fields. Each line of the input is one such field of a 200 reply, a Transfer-Encoding when
// its first byte is even and a Content-Length when odd, the rest of the line its value. The
// verdict is checked against the rule read straight from RFC 9112 (6.1, 6.3) as the layer
// applies it: chunked at most once and last, no coding but identity besides it, and every
// length the same decimal number within a signed 64-bit size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/ProtocolText.h"

namespace {

using wininet::EqualsNoCase;

void Require(bool holds) {
  if (!holds) std::abort();
}

std::vector<std::string_view> Elements(std::string_view value) {
  std::vector<std::string_view> elements;
  while (true) {
    const std::size_t comma = value.find(',');
    std::string_view element = value.substr(0, comma);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!element.empty() && blank(element.front())) element.remove_prefix(1);
    while (!element.empty() && blank(element.back())) element.remove_suffix(1);
    elements.push_back(element);
    if (comma == std::string_view::npos) return elements;
    value.remove_prefix(comma + 1);
  }
}

struct Framing {
  bool codingsValid = true;
  bool chunked = false;
  bool lengthsValid = true;
  bool anyCoding = false;
  bool anyLength = false;
  std::uint64_t length = 0;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  wininet::HeaderBlocks blocks;
  Framing framing;
  bool refused = blocks.Line("HTTP/1.1 200 OK\r\n") != 0;
  Require(!refused);
  for (std::size_t at = 0; at < input.size() && !refused;) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const bool coding = (static_cast<unsigned char>(line.front()) & 1) == 0;
    const std::string_view value = line.substr(1);
    if (coding) {
      framing.Coding(value);
    } else {
      framing.Length(value);
    }
    const std::string field = std::string(coding ? "Transfer-Encoding:" : "Content-Length:") +
                              std::string(value) + "\r\n";
    refused = blocks.Line(field) != 0;
  }
  if (!refused) refused = blocks.Line("\r\n") != 0;

  if (!framing.codingsValid || !framing.lengthsValid) Require(refused);
  // Both kinds of field at once is a judgement of its own, left out here.
  if (framing.codingsValid && framing.lengthsValid && !(framing.anyCoding && framing.anyLength)) {
    Require(!refused && blocks.FinalDone() && blocks.BodyChunked() == framing.chunked);
  }
  return 0;
}
