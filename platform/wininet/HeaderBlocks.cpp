#include "platform/wininet/HeaderBlocks.h"

#include <charconv>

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

}  // namespace

DWORD HeaderBlocks::Line(std::string_view line) {
  bytes_ += line.size();
  if (bytes_ > kMaxBytes) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (final_) return TrailerLine(line);
  if (line.starts_with("HTTP/")) {
    // The line is not NUL-terminated: parse within it.
    const std::size_t space = line.find(' ');
    status_ = 0;
    if (space != std::string_view::npos) {
      std::from_chars(line.data() + space + 1, line.data() + line.size(), status_);
    }
    location_ = false;
    contentLength_.reset();
    return 0;
  }
  if (IsBlankLine(line)) {
    EndOfBlock();
    return 0;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return 0;  // libcurl judges lines it cannot use
  return HeaderField(line.substr(0, colon), TrimSpace(line.substr(colon + 1)));
}

DWORD HeaderBlocks::HeaderField(std::string_view name, std::string_view value) {
  if (EqualsNoCase(name, "location")) {
    location_ = location_ || !value.empty();  // libcurl follows the first that names one
  } else if (EqualsNoCase(name, "content-length")) {
    // Two different lengths leave the body's end to whoever reads the reply: how one reply
    // is made to pass for two.
    return ForEachElement(value, [&](std::string_view element) -> DWORD {
      std::uint64_t length = 0;
      const char* end = element.data() + element.size();
      const auto [stop, error] = std::from_chars(element.data(), end, length);
      if (element.empty() || error != std::errc() || stop != end) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      }
      if (contentLength_ && *contentLength_ != length) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      contentLength_ = length;
      return 0;
    });
  } else if (EqualsNoCase(name, "transfer-encoding")) {
    // The request offers no transfer coding but chunked. libcurl would decode any other
    // itself, and hold what a compressed one expands to beyond every bound of ours while the
    // reader is paused.
    return ForEachElement(value, [](std::string_view coding) -> DWORD {
      const bool known = EqualsNoCase(coding, "chunked") || EqualsNoCase(coding, "identity");
      return known ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
    });
  }
  return 0;
}

DWORD HeaderBlocks::TrailerLine(std::string_view line) const {
  if (IsBlankLine(line)) return 0;
  const bool field = !line.starts_with("HTTP/") && line.find(':') != std::string_view::npos;
  return field ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

void HeaderBlocks::EndOfBlock() {
  // A 3xx that names a Location is followed, but a 304, which only says the copy the client
  // holds is current; a 1xx is interim; anything else is the final response.
  redirects_ = status_ >= 300 && status_ < 400 && status_ != 304 && location_;
  if (status_ >= 200 && !redirects_) final_ = true;
  endsAtHeaders_ = status_ == 304 && location_;
}

void HeaderBlocks::BodyStarted() {
  if (!redirects_) final_ = true;
}

}  // namespace wininet
