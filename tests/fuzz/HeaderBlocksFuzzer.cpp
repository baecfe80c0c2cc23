// SPDX-License-Identifier: MIT
// Fuzzes the header blocks of a fetch: the input is what a server sends before and after a
// body, fed line by line as libcurl hands the lines over. A line that starts with a NUL (which
// libcurl never passes on in a header) stands for body bytes arriving there, and a redirect is
// followed as soon as it is known, as the transfer does. Besides not crashing, the verdicts
// must agree with each other and with the lines that made them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/ProtocolText.h"

namespace {

using wininet::EqualsNoCase;
using wininet::HeaderBlocks;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsStatusLine(std::string_view line) {
  return line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "HTTP/");
}

// What the fuzzer itself reads from the lines of the block in progress, to check the verdicts
// against: only as much as those verdicts rest on.
struct Block {
  std::string status;         // its status line
  std::string lines;          // every line of it so far
  bool namesChunked = false;  // a Transfer-Encoding line of it says "chunked" somewhere

  void Take(std::string_view line) {
    if (IsStatusLine(line)) {
      *this = Block();
      status = line;
    }
    lines += line;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !EqualsNoCase(line.substr(0, colon), "transfer-encoding")) {
      return;
    }
    for (std::size_t i = colon; i + 7 <= line.size(); ++i) {
      if (EqualsNoCase(line.substr(i, 7), "chunked")) namesChunked = true;
    }
  }
  // The three characters after the status line's first space.
  std::string_view Code() const {
    const std::size_t space = status.find(' ');
    return space == std::string::npos ? std::string_view()
                                      : std::string_view(status).substr(space + 1, 3);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  HeaderBlocks blocks;
  Block block;
  std::size_t accepted = 0;
  bool wasFinal = false;
  bool blockStarts = true;  // the next line starts a reply or an interim one's successor
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) break;  // libcurl hands over whole lines only
    const std::string_view line = input.substr(at, end + 1 - at);
    at = end + 1;
    // libcurl refuses a reply that does not start with a status line before we see it.
    if (blockStarts && !IsStatusLine(line)) return 0;
    const bool opensABlock = blockStarts;
    blockStarts = false;
    if (line.front() == '\0') {
      blocks.BodyStarted();
      Require(blocks.FinalDone());
    } else {
      const DWORD code = blocks.Line(line);
      Require(code == 0 || code == ERROR_HTTP_INVALID_SERVER_RESPONSE);
      // libcurl does not join a folded line to the field before it, so no reading of one is
      // safe: it is refused wherever it comes.
      if (line.front() == ' ' || line.front() == '\t') Require(code != 0);
      // Nor is a status line anywhere but at the start of a block: libcurl reads it as a
      // field of the block it is in.
      if (IsStatusLine(line) && !opensABlock) Require(code != 0);
      if (code != 0) return 0;  // the fetch ends there
      accepted += line.size();
      Require(accepted <= HeaderBlocks::kMaxBytes);
      if (!wasFinal) block.Take(line);
      if ((line == "\n" || line == "\r\n") && !wasFinal) {
        // A block that ends final has a status of 200 or more; one that does not is interim
        // or a redirect, and another status line comes next.
        if (blocks.FinalDone()) Require(block.Code() >= "200");
        blockStarts = !blocks.FinalDone();
      }
    }
    Require(!wasFinal || blocks.FinalDone());  // the final response stays final
    wasFinal = blocks.FinalDone();
    Require(!(blocks.Redirects() && blocks.FinalDone()));
    Require(!blocks.EndsAtItsHeaders() || blocks.FinalDone());
    Require(!blocks.BodyChunked() || block.namesChunked);
    if (blocks.Redirects()) {
      // A redirect is a 3xx other than 304, and leads where one of its own lines says.
      const std::string_view code = block.Code();
      Require(code.size() == 3 && code[0] == '3' && code != "304");
      const std::string& location = blocks.Location();
      Require(!location.empty() && !Blank(location.front()) && !Blank(location.back()));
      Require(block.lines.find(location) != std::string::npos);
      blocks.Followed();
      Require(!blocks.Redirects());
      block = {};
    }
    if (blocks.EndsAtItsHeaders()) return 0;  // the fetch is done
  }
  return 0;
}
