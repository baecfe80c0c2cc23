// SPDX-License-Identifier: MIT
// Fuzzes the rule for how a reply frames its body: its Transfer-Encoding and Content-Length
// fields. Each line of the input is one such field of a 200 reply, a Transfer-Encoding when
// its first byte is even and a Content-Length when odd, the rest of the line its value. The
// verdict is checked against the rule read straight from RFC 9112 (6.1, 6.3) as the layer
// applies it: chunked at most once and last, no coding but identity besides it, and every
// length the same decimal number within a signed 64-bit size; and a CR or NUL in a value
// refuses the line whatever field it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/wininet/HeaderBlocks.h"
#include "tests/fuzz/FieldRules.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  wininet::HeaderBlocks blocks;
  fuzzrules::Framing framing;
  bool forbiddenByte = false;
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
    forbiddenByte = forbiddenByte || !fuzzrules::IsFieldLine(std::string("A:").append(value));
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

  if (forbiddenByte || !framing.Valid()) Require(refused);
  // Both kinds of field at once is a judgement of its own, left out here.
  if (!forbiddenByte && framing.Valid() && !(framing.anyCoding && framing.anyLength)) {
    Require(!refused && blocks.FinalDone() && blocks.BodyChunked() == framing.chunked);
  }
  return 0;
}
