// SPDX-License-Identifier: MIT
// The header blocks of one fetch, line by line as they arrive: interim replies, redirects,
// the final response and its trailer. Decides which block is final, which one redirects,
// and which replies no sound server sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace wininet {

class HeaderBlocks {
 public:
  // All the header bytes of a fetch together, redirects and interim replies included. It
  // stays below libcurl's own limit for a transfer (300 KiB), which would end the fetch with
  // an error that reads as a broken connection.
  static constexpr std::size_t kMaxBytes = 256 * 1024;

  // One header line as received, with its line end. 0 to go on, or the code the fetch
  // fails with.
  DWORD Line(std::string_view line);
  // Body bytes arrived: only a final response has a body that is delivered.
  void BodyStarted();
  // The redirect was followed: the next block is the reply to another request.
  void Followed();

  bool FinalDone() const { return final_; }
  // The block in hand redirects; its body is not the page's, nor is the rest of its head.
  bool Redirects() const { return redirects_; }
  // Where the redirect leads, as the server wrote it; set while Redirects() holds.
  const std::string& Location() const { return location_; }
  // The final response has no body, whatever else it says (a 204 or a 304), or one its
  // Content-Length gives as empty: the fetch ends at its headers.
  bool EndsAtItsHeaders() const { return endsAtHeaders_; }
  // The final response has a body, in the chunked coding.
  bool BodyChunked() const { return final_ && chunked_ && MayHaveABody(); }
  // The length of the final response's body, when its Content-Length frames it: the
  // chunked coding, where both are named, frames it instead (RFC 9112, 6.3).
  std::optional<std::int64_t> BodyLength() const {
    if (!final_ || chunked_ || !MayHaveABody()) return std::nullopt;
    return contentLength_;
  }

 private:
  DWORD Judge(std::string_view line);
  DWORD StatusLine(std::string_view line);
  DWORD FieldLine(std::string_view line);
  DWORD Unfold(std::string_view line);
  DWORD TakePending();
  DWORD AfterLocation(std::string_view name, std::string_view line);
  DWORD OneLocation(std::string_view value);
  DWORD HeaderField(std::string_view name, std::string_view value);
  DWORD TrailerLine(std::string_view line) const;
  void EndOfBlock();
  bool MayHaveABody() const { return status_ != 204 && status_ != 304; }

  std::size_t bytes_ = 0;
  long status_ = 0;
  // The last field line of the block, not yet judged: a folded line may still go on it.
  std::string pendingName_, pendingValue_;
  bool pending_ = false;
  bool inBlock_ = false;  // a status line came, and the blank line after it not yet
  std::string location_;
  std::optional<std::int64_t> contentLength_;
  bool chunked_ = false;  // a Transfer-Encoding of this block named chunked
  bool redirects_ = false;
  bool final_ = false;
  bool endsAtHeaders_ = false;
};

}  // namespace wininet
