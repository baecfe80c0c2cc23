// SPDX-License-Identifier: MIT
// Where the final response's body lies in the bytes the server sent after its head: a body in
// the chunked coding is taken apart here, chunk by chunk, with its extensions and trailer,
// and its end found; one its Content-Length frames ends after that many bytes; any other
// body is delivered as it came, to the connection's close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"
#include "platform/wininet/BodyBuffer.h"
#include "platform/wininet/HeaderBlocks.h"

namespace wininet {

class BodyFraming {
 public:
  // The longest chunk size read, in hexadecimal digits: all that a signed 64-bit count holds.
  static constexpr int kMaxSizeDigits = 16;

  // The next bytes after the final response's head, as they came. The body's own bytes go to
  // `body`, a trailer's lines to `blocks`. 0 to go on, or the code the fetch fails with.
  // Bytes after the end of a framed body are not read.
  DWORD Take(std::string_view bytes, HeaderBlocks& blocks, BodyBuffer& body);
  // A framed body has come to its end: the reply is complete, whatever else follows.
  bool Complete() const { return state_ == State::Done; }
  // The transfer ended with a framed body short of its end.
  bool CutShort(const HeaderBlocks& blocks) const {
    return (blocks.BodyChunked() || blocks.BodyLength()) && state_ != State::Done;
  }

 private:
  enum class State {
    Size,             // the first digit of a chunk size
    SizeDigits,       // its further digits
    BeforeSemicolon,  // whitespace after the size or a value: only an extension may follow
    ExtensionStart,   // after a ";", before the extension's name
    ExtensionName,
    AfterName,   // whitespace after a name: its value or the next extension follows
    ValueStart,  // after the "="
    TokenValue,
    QuotedValue,
    QuotedPair,  // after a backslash in a quoted value
    AfterValue,  // the closing quote of a value
    SizeLineCr,  // a CR ended the size line: its LF comes next
    Data,
    DataEnd,    // the CR LF after a chunk's data
    DataEndCr,  // its LF
    Trailer,    // a trailer line, or the blank line that ends the body
    Done,
  };

  DWORD TakeLength(std::string_view bytes, std::uint64_t length, BodyBuffer& body);
  DWORD TakeChunked(std::string_view bytes, HeaderBlocks& blocks, BodyBuffer& body);
  DWORD Step(char c);
  DWORD SizeByte(char c);
  DWORD ExtensionByte(char c);
  DWORD ValueByte(char c);
  DWORD QuotedByte(char c);
  DWORD DataEndByte(char c);
  DWORD SizeLineEnd(char c);
  DWORD TrailerByte(char c, HeaderBlocks& blocks);

  State state_ = State::Size;
  int digits_ = 0;
  std::uint64_t size_ = 0;   // of the chunk being read; what of its data is still to come
  std::uint64_t taken_ = 0;  // of a body its length frames
  std::string trailerLine_;
};

}  // namespace wininet
