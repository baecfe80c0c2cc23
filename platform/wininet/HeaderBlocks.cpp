// SPDX-License-Identifier: MIT
#include "platform/wininet/HeaderBlocks.h"

#include <charconv>
#include <limits>
#include <new>

#include "platform/win32/ErrorCodes.h"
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

// A line without its end, which is CR LF or a lone LF (RFC 9112, 2.2).
std::string_view WithoutLineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(0, line.size() - 2);
  if (line.ends_with('\n')) return line.substr(0, line.size() - 1);
  return line;
}

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// A NUL or a CR inside a line is refused outright (RFC 9110, 5.5): the libcurl of one release
// refuses them itself and another passes them on, so taking them would make the verdict the
// library's.
bool HasForbiddenByte(std::string_view line) {
  return WithoutLineEnd(line).find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos;
}

// libcurl takes a line for a status line whatever the case of its "HTTP/": so must we, or a
// block would start for libcurl where none starts here.
bool IsStatusLine(std::string_view line) {
  return line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "HTTP/");
}

// A line that goes on the field before it (obs-fold).
bool IsFolded(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// A character of a token (RFC 9110, 5.6.2), which a field's name is.
constexpr bool IsTokenChar(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The name of a field line, which is a token right before its colon; empty when the line is
// no field line. Whitespace before the colon is how one reply is made to read two ways
// (RFC 9112, 5.1), and a line without a colon is no field at all.
std::string_view FieldName(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view name = line.substr(0, colon);
  for (char c : name) {
    if (!IsTokenChar(c)) return {};
  }
  return name;
}

bool IsRedirectStatus(long status) { return status >= 300 && status < 400 && status != 304; }

}  // namespace

// Called from libcurl's callbacks, which no exception may leave.
DWORD HeaderBlocks::Line(std::string_view line) {
  try {
    return Judge(line);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD HeaderBlocks::Judge(std::string_view line) {
  bytes_ += line.size();
  if (bytes_ > kMaxBytes) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (final_) return TrailerLine(line);
  // The rest of a redirect's head is not read, as its body is not: the redirect is followed
  // at its Location. Only the next request's reply starts a block again.
  if (redirects_) {
    if (!IsStatusLine(line)) return 0;
    inBlock_ = false;
  }
  if (HasForbiddenByte(line)) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (!inBlock_) {
    if (!IsStatusLine(line)) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return StatusLine(line);
  }
  if (IsBlankLine(line)) {
    if (const DWORD error = TakePending()) return error;
    EndOfBlock();
    return 0;
  }
  if (IsFolded(line)) return Unfold(line);
  return FieldLine(line);
}

DWORD HeaderBlocks::StatusLine(std::string_view line) {
  status_ = 0;
  pending_ = false;
  location_.clear();
  contentLength_.reset();
  chunked_ = false;
  redirects_ = false;
  endsAtHeaders_ = false;
  inBlock_ = true;
  // HTTP/1.0 or HTTP/1.1, one space, three digits, then a space or the line's end. Another
  // major version is no reply to the HTTP/1.1 request sent. A later minor one could be read
  // as 1.1 (RFC 9112, 2.3), but every libcurl here refuses it before we see it, so the rule
  // is kept ours by refusing it too. A status of more digits or fewer, or below 100, is no
  // HTTP/1.1 reply.
  const std::string_view text = WithoutLineEnd(line);
  const bool version = text.size() >= 8 && EqualsNoCase(text.substr(0, 7), "HTTP/1.") &&
                       (text[7] == '0' || text[7] == '1');
  const std::string_view code = text.size() > 9 && text[8] == ' ' ? text.substr(9) : "";
  const bool threeDigits = code.size() >= 3 && IsAsciiDigit(code[0]) && IsAsciiDigit(code[1]) &&
                           IsAsciiDigit(code[2]) && (code.size() == 3 || code[3] == ' ');
  if (!version || !threeDigits) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // The request asks for no upgrade, and a server must not switch to a protocol nobody asked
  // for (RFC 9110, 15.2.2). libcurl ends the headers at a 101 and hands what follows over as
  // the body, where every other 1xx is interim to both of us: taking it for interim here
  // would read one reply two ways.
  if (status_ == 101) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  return status_ < 100 ? ERROR_HTTP_INVALID_SERVER_RESPONSE : 0;
}

DWORD HeaderBlocks::FieldLine(std::string_view line) {
  if (const DWORD error = TakePending()) return error;
  const std::string_view name = FieldName(line);
  if (name.empty()) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (IsRedirectStatus(status_) && !location_.empty()) return AfterLocation(name, line);
  pendingName_ = name;
  pendingValue_ = TrimSpace(WithoutLineEnd(line).substr(name.size() + 1));
  pending_ = true;
  return 0;
}

// A folded line goes on the field before it, joined by a space (RFC 9112, 5.2): libcurl 8.18
// and later join such lines themselves before they reach us, earlier ones hand them over as
// they came, and both must read as one. A fold with no field before it is refused.
DWORD HeaderBlocks::Unfold(std::string_view line) {
  if (!pending_) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  const std::string_view more = TrimSpace(WithoutLineEnd(line));
  if (!more.empty()) {
    if (!pendingValue_.empty()) pendingValue_ += ' ';
    pendingValue_ += more;
  }
  return 0;
}

// A redirect's Location has ended where the next line is no fold, which a libcurl before 8.18
// shows only by handing that line over: so on every release that line is read, with every
// rule a field line is held to, and the redirect taken after it. The rest of the head is not
// read, as its body is not; any line read further would let the release decide, since
// libcurl refuses lines of its own choosing before it hands them over.
DWORD HeaderBlocks::AfterLocation(std::string_view name, std::string_view line) {
  if (EqualsNoCase(name, "location")) {
    const std::string_view value = TrimSpace(WithoutLineEnd(line).substr(name.size() + 1));
    if (const DWORD error = OneLocation(value)) return error;
  }
  redirects_ = true;
  return 0;
}

// A Location names one target (RFC 9110, 10.2.2), and a field that is no list comes once
// (RFC 9110, 5.3): a second Location that names another leaves open where the reply points.
// libcurl 8.17 and later refuse it, in a reply of any status, before they hand it over, so it
// is refused here on every release. One that is empty names none, and one that repeats the
// first adds nothing.
DWORD HeaderBlocks::OneLocation(std::string_view value) {
  if (value.empty()) return 0;
  if (location_.empty()) {
    location_ = value;
    return 0;
  }
  return value == location_ ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

DWORD HeaderBlocks::TakePending() {
  if (!pending_) return 0;
  pending_ = false;
  return HeaderField(pendingName_, pendingValue_);
}

DWORD HeaderBlocks::HeaderField(std::string_view name, std::string_view value) {
  if (EqualsNoCase(name, "location")) {
    return OneLocation(value);
  } else if (EqualsNoCase(name, "content-length")) {
    // The length is read here alone, libcurl told to ignore it, so one reply has one end
    // whatever the release: libcurl 7.88 refused a field whose value only a fold gave, and
    // later ones join the fold and read it. Two different lengths leave the body's end to
    // whoever reads the reply: how one reply is made to pass for two. A length is counted,
    // as a chunk's size is, in a signed 64-bit count; one past it is refused, never wrapped.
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
    // reader is paused. Chunked is applied once and last (RFC 9112, 6.1): a body chunked
    // twice would show the inner framing as the page, and a chunked that is not last leaves
    // the body's end to the close. An empty element is none.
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

// A trailer comes inside the body, after the last chunk, and libcurl reads the framing
// beside us: a later one refuses a folded trailer line as we find it, an earlier one lets it
// pass. Joining it here would leave the verdict to whether the end of the body came in the
// same delivery, so a fold is refused there.
DWORD HeaderBlocks::TrailerLine(std::string_view line) const {
  if (IsBlankLine(line)) return 0;
  const bool field = !HasForbiddenByte(line) && !IsFolded(line) && !FieldName(line).empty();
  return field ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

void HeaderBlocks::EndOfBlock() {
  inBlock_ = false;
  // A 3xx that names a Location is followed, but a 304, which only says the copy the client
  // holds is current; a 1xx is interim; anything else is the final response.
  redirects_ = IsRedirectStatus(status_) && !location_.empty();
  if (status_ >= 200 && !redirects_) final_ = true;
  endsAtHeaders_ = final_ && (!MayHaveABody() || BodyLength() == 0);
}

void HeaderBlocks::BodyStarted() {
  if (!redirects_) final_ = true;
}

void HeaderBlocks::Followed() {
  redirects_ = false;
  inBlock_ = false;
}

}  // namespace wininet
