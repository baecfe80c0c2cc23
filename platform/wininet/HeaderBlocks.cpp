// SPDX-License-Identifier: MIT
#include "platform/wininet/HeaderBlocks.h"

#include <charconv>
#include <limits>

#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/ProtocolText.h"

namespace wininet {
namespace {

std::string_view TrimSpace(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `each` with every element of a comma-separated field value, trimmed; stops at the
// first non-zero result and returns it.
template <typename Each>
DWORD ForEachElement(std::string_view value, Each each) {
  while (true) {
    const std::size_t comma = value.find(',');
    if (const DWORD error = each(TrimSpace(value.substr(0, comma)))) return error;
    if (comma == std::string_view::npos) return 0;
    value.remove_prefix(comma + 1);
  }
}

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// libcurl takes a line for a status line whatever the case of its "HTTP/": so must we, or a
// block would start for libcurl where none starts here.
bool IsStatusLine(std::string_view line) {
  return line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "HTTP/");
}

// A line that goes on the field before it (obs-fold). libcurl reads the fields that frame
// the body by itself and does not join such lines, so unfolding them here would let the two
// of us read one reply two ways: the reply is refused instead.
bool IsFolded(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

}  // namespace

DWORD HeaderBlocks::Line(std::string_view line) {
  bytes_ += line.size();
  if (bytes_ > kMaxBytes) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (final_) return TrailerLine(line);
  // A status line opens a block; inside one, libcurl reads such a line as a field of the
  // block it is in, so taking it for a new status would read one reply two ways.
  if (IsStatusLine(line)) return inBlock_ ? ERROR_HTTP_INVALID_SERVER_RESPONSE : StatusLine(line);
  if (IsBlankLine(line)) {
    EndOfBlock();
    return 0;
  }
  if (IsFolded(line)) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return 0;  // libcurl judges lines it cannot use
  return HeaderField(line.substr(0, colon), TrimSpace(line.substr(colon + 1)));
}

DWORD HeaderBlocks::StatusLine(std::string_view line) {
  inBlock_ = true;
  status_ = 0;
  location_.clear();
  contentLength_.reset();
  chunked_ = false;
  // Three digits, then a space or the line's end: a status of more digits or fewer, or
  // below 100, is no HTTP/1.1 reply.
  const std::size_t space = line.find(' ');
  const std::string_view code =
      space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  const bool threeDigits =
      code.size() >= 3 && IsAsciiDigit(code[0]) && IsAsciiDigit(code[1]) && IsAsciiDigit(code[2]) &&
      (code.size() == 3 || code[3] == ' ' || code[3] == '\r' || code[3] == '\n');
  if (!threeDigits) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // The request asks for no upgrade, and a server must not switch to a protocol nobody asked
  // for (RFC 9110, 15.2.2). libcurl ends the headers at a 101 and hands what follows over as
  // the body, where every other 1xx is interim to both of us: taking it for interim here
  // would read one reply two ways.
  if (status_ == 101) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  return status_ < 100 ? ERROR_HTTP_INVALID_SERVER_RESPONSE : 0;
}

DWORD HeaderBlocks::HeaderField(std::string_view name, std::string_view value) {
  if (EqualsNoCase(name, "location")) {
    if (location_.empty()) location_ = value;  // the first that names one
  } else if (EqualsNoCase(name, "content-length")) {
    // Two different lengths leave the body's end to whoever reads the reply: how one reply
    // is made to pass for two. A length past libcurl's signed 64-bit size is dropped by it,
    // and the body then read to the connection's close, so a cut-short body would pass for
    // a whole one.
    return ForEachElement(value, [&](std::string_view element) -> DWORD {
      std::uint64_t length = 0;
      const char* end = element.data() + element.size();
      const auto [stop, error] = std::from_chars(element.data(), end, length);
      if (element.empty() || error != std::errc() || stop != end ||
          length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      }
      const auto held = static_cast<std::int64_t>(length);
      if (contentLength_ && *contentLength_ != held) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      contentLength_ = held;
      return 0;
    });
  } else if (EqualsNoCase(name, "transfer-encoding")) {
    // The request offers no transfer coding but chunked. libcurl would decode any other
    // itself, and hold what a compressed one expands to beyond every bound of ours while the
    // reader is paused. Chunked is applied once and last (RFC 9112, 6.1): libcurl decodes it
    // once, so a body chunked twice would show the inner framing as the page, and a chunked
    // that is not last leaves the body's end to the close. An empty element is none.
    return ForEachElement(value, [&](std::string_view coding) -> DWORD {
      if (coding.empty()) return 0;
      if (chunked_) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      if (EqualsNoCase(coding, "chunked")) {
        chunked_ = true;
        return 0;
      }
      return EqualsNoCase(coding, "identity") ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
    });
  }
  return 0;
}

DWORD HeaderBlocks::TrailerLine(std::string_view line) const {
  if (IsBlankLine(line)) return 0;
  const bool field =
      !IsStatusLine(line) && !IsFolded(line) && line.find(':') != std::string_view::npos;
  return field ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

void HeaderBlocks::EndOfBlock() {
  inBlock_ = false;
  // A 3xx that names a Location is followed, but a 304, which only says the copy the client
  // holds is current; a 1xx is interim; anything else is the final response.
  redirects_ = status_ >= 300 && status_ < 400 && status_ != 304 && !location_.empty();
  if (status_ >= 200 && !redirects_) final_ = true;
  endsAtHeaders_ = status_ == 304 && !location_.empty();
}

void HeaderBlocks::BodyStarted() {
  if (!redirects_) final_ = true;
}

void HeaderBlocks::Followed() { redirects_ = false; }

}  // namespace wininet
