// SPDX-License-Identifier: MIT
#include "platform/wininet/BodyFraming.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/win32/ErrorCodes.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/ProtocolText.h"

namespace wininet {
namespace {

constexpr DWORD kInvalid = ERROR_HTTP_INVALID_SERVER_RESPONSE;

int HexValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  const char lower = AsciiLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr bool IsTokenChar(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// What a quoted string may hold unescaped (RFC 9110, 5.6.4), and after a backslash.
bool IsQuotedText(unsigned char c) {
  return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
         (c >= 0x5D && c <= 0x7E) || c >= 0x80;
}
bool IsQuotedPairText(unsigned char c) {
  return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E) || c >= 0x80;
}

}  // namespace

// libcurl reads the framing beside us, with its own rules, which differ between releases:
// one stops at 16 digits of a size, another reads on past leading zeros; all let anything
// through between the size and the line's end. Each byte is judged here before libcurl sees
// it, so where these rules are the stricter the verdict is ours, and where a body ends here
// the transfer does, whatever libcurl makes of what follows.
DWORD BodyFraming::Take(std::string_view bytes, HeaderBlocks& blocks, BodyBuffer& body) {
  if (blocks.BodyChunked()) return TakeChunked(bytes, blocks, body);
  if (const auto length = blocks.BodyLength()) {
    return TakeLength(bytes, static_cast<std::uint64_t>(*length), body);
  }
  return body.Put(bytes.data(), bytes.size()) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

// libcurl is told to ignore the Content-Length, and reads on to the close: the body ends here
// when its length is in.
DWORD BodyFraming::TakeLength(std::string_view bytes, std::uint64_t length, BodyBuffer& body) {
  if (state_ == State::Done) return 0;
  const auto part =
      static_cast<std::size_t>(std::min<std::uint64_t>(length - taken_, bytes.size()));
  if (!body.Put(bytes.data(), part)) return ERROR_NOT_ENOUGH_MEMORY;
  taken_ += part;
  if (taken_ == length) state_ = State::Done;
  return 0;
}

DWORD BodyFraming::TakeChunked(std::string_view bytes, HeaderBlocks& blocks, BodyBuffer& body) {
  std::size_t at = 0;
  while (at < bytes.size() && state_ != State::Done) {
    if (state_ == State::Data) {
      const std::size_t length =
          static_cast<std::size_t>(std::min<std::uint64_t>(size_, bytes.size() - at));
      if (!body.Put(bytes.data() + at, length)) return ERROR_NOT_ENOUGH_MEMORY;
      at += length;
      size_ -= length;
      if (size_ == 0) state_ = State::DataEnd;
      continue;
    }
    const DWORD error = state_ == State::Trailer ? TrailerByte(bytes[at], blocks) : Step(bytes[at]);
    if (error != 0) return error;
    ++at;
  }
  return 0;
}

// The chunk-size line: chunk-size [ chunk-ext ] CRLF (RFC 9112, 7.1), where chunk-ext is
// *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ). Extensions are read and
// let go; the size has at most 16 digits and fits a signed 64-bit count, as libcurl's does.
DWORD BodyFraming::Step(char c) {
  switch (state_) {
    case State::Size:
    case State::SizeDigits:
    case State::BeforeSemicolon:
      return SizeByte(c);
    case State::ExtensionStart:
    case State::ExtensionName:
    case State::AfterName:
      return ExtensionByte(c);
    case State::ValueStart:
    case State::TokenValue:
    case State::AfterValue:
      return ValueByte(c);
    case State::QuotedValue:
    case State::QuotedPair:
      return QuotedByte(c);
    case State::SizeLineCr:
      if (c != '\n') return kInvalid;
      return SizeLineEnd(c);
    case State::DataEnd:
    case State::DataEndCr:
      return DataEndByte(c);
    case State::Data:
    case State::Trailer:
    case State::Done:
      break;
  }
  return kInvalid;
}

// After a chunk's data, its line end and nothing else.
DWORD BodyFraming::DataEndByte(char c) {
  switch (state_) {
    case State::DataEnd:
      if (c == '\r') {
        state_ = State::DataEndCr;
        return 0;
      }
      [[fallthrough]];
    case State::DataEndCr:
      if (c != '\n') return kInvalid;
      state_ = State::Size;
      return 0;
    default:
      break;
  }
  return kInvalid;
}

// The size itself, and the whitespace after it before an extension.
DWORD BodyFraming::SizeByte(char c) {
  switch (state_) {
    case State::Size:
      if (HexValue(c) < 0) return kInvalid;
      digits_ = 0;
      size_ = 0;
      state_ = State::SizeDigits;
      [[fallthrough]];
    case State::SizeDigits:
      if (const int value = HexValue(c); value >= 0) {
        if (++digits_ > kMaxSizeDigits) return kInvalid;
        size_ = size_ * 16 + static_cast<std::uint64_t>(value);
        const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return size_ > most ? kInvalid : 0;
      }
      if (c == ';') {
        state_ = State::ExtensionStart;
        return 0;
      }
      if (IsBlank(c)) {
        state_ = State::BeforeSemicolon;
        return 0;
      }
      return SizeLineEnd(c);
    case State::BeforeSemicolon:
      if (IsBlank(c)) return 0;
      if (c != ';') return kInvalid;
      state_ = State::ExtensionStart;
      return 0;
    default:
      break;
  }
  return kInvalid;
}

// An extension's name, up to its "=", the next ";" or the line's end.
DWORD BodyFraming::ExtensionByte(char c) {
  switch (state_) {
    case State::ExtensionStart:
      if (IsBlank(c)) return 0;
      if (!IsTokenChar(c)) return kInvalid;
      state_ = State::ExtensionName;
      return 0;
    case State::ExtensionName:
      if (IsTokenChar(c)) return 0;
      if (IsBlank(c)) {
        state_ = State::AfterName;
        return 0;
      }
      [[fallthrough]];
    // Whitespace is only ever before a "=" or a ";" (BWS), never before the line's end.
    case State::AfterName:
      if (c == '=') {
        state_ = State::ValueStart;
        return 0;
      }
      if (c == ';') {
        state_ = State::ExtensionStart;
        return 0;
      }
      if (state_ == State::ExtensionName) return SizeLineEnd(c);
      return IsBlank(c) ? 0 : kInvalid;
    default:
      break;
  }
  return kInvalid;
}

// An extension's value, a token or a quoted string, and what may follow it.
DWORD BodyFraming::ValueByte(char c) {
  switch (state_) {
    case State::ValueStart:
      if (IsBlank(c)) return 0;
      if (c == '"') {
        state_ = State::QuotedValue;
        return 0;
      }
      if (!IsTokenChar(c)) return kInvalid;
      state_ = State::TokenValue;
      return 0;
    case State::TokenValue:
      if (IsTokenChar(c)) return 0;
      [[fallthrough]];
    case State::AfterValue:
      if (IsBlank(c)) {
        state_ = State::BeforeSemicolon;
        return 0;
      }
      if (c == ';') {
        state_ = State::ExtensionStart;
        return 0;
      }
      return SizeLineEnd(c);
    default:
      break;
  }
  return kInvalid;
}

// Inside a quoted value: its text, and what a backslash makes of the next byte.
DWORD BodyFraming::QuotedByte(char c) {
  switch (state_) {
    case State::QuotedValue:
      if (c == '"') {
        state_ = State::AfterValue;
        return 0;
      }
      if (c == '\\') {
        state_ = State::QuotedPair;
        return 0;
      }
      return IsQuotedText(static_cast<unsigned char>(c)) ? 0 : kInvalid;
    case State::QuotedPair:
      if (!IsQuotedPairText(static_cast<unsigned char>(c))) return kInvalid;
      state_ = State::QuotedValue;
      return 0;
    default:
      break;
  }
  return kInvalid;
}

// A line ends in CR LF, or in a lone LF as header lines may (RFC 9112, 2.2); a CR alone
// ends nothing.
DWORD BodyFraming::SizeLineEnd(char c) {
  if (c == '\r' && state_ != State::SizeLineCr) {
    state_ = State::SizeLineCr;
    return 0;
  }
  if (c != '\n') return kInvalid;
  state_ = size_ == 0 ? State::Trailer : State::Data;
  return 0;
}

// The trailer's lines are judged and bounded with the head's; the blank line ends the body.
DWORD BodyFraming::TrailerByte(char c, HeaderBlocks& blocks) {
  try {
    trailerLine_ += c;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (trailerLine_.size() > HeaderBlocks::kMaxBytes) return kInvalid;
  if (c != '\n') return 0;
  if (const DWORD error = blocks.Line(trailerLine_)) return error;
  if (trailerLine_ == "\r\n" || trailerLine_ == "\n") state_ = State::Done;
  trailerLine_.clear();
  return 0;
}

}  // namespace wininet
