// SPDX-License-Identifier: MIT
// Fuzzes the header blocks of a fetch: the input is what a server sends before and after a
// body, fed line by line as libcurl hands the lines over. A line that starts with a NUL (which
// libcurl never passes on in a header) stands for body bytes arriving there. Every verdict is
// checked against a model of its own, read from RFC 9110 and 9112: the status line, the field
// lines, folds joined to the field before them, the framing fields, one Location a reply, a
// redirect taken at the line after its Location, the trailer after the final response, and
// the bound on all the bytes.
//
// Each input is read twice. Once as it is, the redirect followed as soon as it is known, as
// the transfer does. Once with what follows the line after a redirect's Location fed on,
// which must all be let pass unread until the next reply's status line; for some inputs after
// an interim reply that leaves only part of the input within the bound.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/InternetErrors.h"
#include "tests/fuzz/FieldRules.h"

namespace {

using fuzzrules::EqualsNoCase;
using wininet::HeaderBlocks;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

using fuzzrules::HasForbiddenByte;

// status-line = HTTP-version SP status-code SP [ reason-phrase ] (RFC 9112, 4), of HTTP/1.0 or
// 1.1 alone (the reason may be missing with its space), a status from 100 on, and not 101:
// the request asks for no upgrade. 0 when the line is none.
int Status(std::string_view text) {
  if (HasForbiddenByte(text) || text.size() < 12 || !StartsNoCase(text, "http/1.") ||
      (text[7] != '0' && text[7] != '1') || text[8] != ' ' ||
      (text.size() > 12 && text[12] != ' ')) {
    return 0;
  }
  int status = 0;
  for (char c : text.substr(9, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status >= 100 && status != 101 ? status : 0;
}

bool IsRedirect(int status) { return status >= 300 && status < 400 && status != 304; }

// The model: what each line must get, and what the blocks must then say.
struct Model {
  std::size_t bytes = 0;
  bool final = false;
  bool inBlock = false;
  bool redirects = false;
  int status = 0;
  // The block in hand: its fields so far, as whole fields, folds joined on.
  bool field = false;  // a field is in hand, which a fold goes on
  std::string name, value;
  fuzzrules::Framing framing;  // of the fields complete so far
  std::string location;        // the first Location of it that named a target
  bool endsAtHeaders = false;

  // Whether the line is taken.
  bool Line(std::string_view line) {
    bytes += line.size();
    if (bytes > HeaderBlocks::kMaxBytes) return false;
    const std::string_view text = fuzzrules::Text(line);
    if (final)
      return text.empty() || (!fuzzrules::IsBlank(text.front()) && fuzzrules::IsFieldLine(text));
    // The rest of a redirect's head is not read; a status line starts the next reply.
    if (redirects && !StartsNoCase(line, "http/")) return true;
    if (redirects || !inBlock) return StatusLine(text);
    if (HasForbiddenByte(text)) return false;
    if (text.empty()) return EndOfBlock();
    if (fuzzrules::IsBlank(text.front())) {
      // obs-fold: replaced by a space (RFC 9112, 5.2); with no field before it, nothing to go on.
      if (!field) return false;
      const std::string_view more = fuzzrules::Trim(text);
      if (!more.empty()) value += value.empty() ? std::string(more) : " " + std::string(more);
      return true;
    }
    if (!FieldDone() || !fuzzrules::IsFieldLine(text)) return false;
    const std::size_t colon = text.find(':');
    const std::string_view lineName = text.substr(0, colon);
    const std::string_view lineValue = fuzzrules::Trim(text.substr(colon + 1));
    // A 3xx but 304 is followed once the field after its Location that names a target shows
    // that no fold goes on it; that field is judged, and refused if it names another target.
    if (IsRedirect(status) && !location.empty()) {
      redirects = true;
      return !IsOtherLocation(lineName, lineValue);
    }
    name = lineName;
    value = lineValue;
    field = true;
    return true;
  }

  // The final response's body is in the chunked coding when it has one and its fields say so.
  bool ChunkedBody() const { return final && framing.chunked && status != 204 && status != 304; }
  // Otherwise its length frames it, when it has one.
  std::optional<std::int64_t> BodyLength() const {
    if (!final || framing.chunked || status == 204 || status == 304 || !framing.anyLength) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(framing.length);
  }

  void BodyStarted() {
    if (!redirects) final = true;
  }

  void Followed() {
    redirects = false;
    inBlock = false;
  }

 private:
  bool StatusLine(std::string_view text) {
    *this = Model{.bytes = bytes, .status = Status(text)};
    inBlock = true;
    return status != 0;
  }

  // A Location that names a target other than the first one did (RFC 9110, 5.3 and 10.2.2).
  bool IsOtherLocation(std::string_view fieldName, std::string_view fieldValue) const {
    return EqualsNoCase(fieldName, "location") && !fieldValue.empty() && !location.empty() &&
           fieldValue != location;
  }

  // The field in hand is complete; whether it is sound.
  bool FieldDone() {
    if (!field) return true;
    field = false;
    if (IsOtherLocation(name, value)) return false;
    if (EqualsNoCase(name, "location") && location.empty()) location = value;
    framing.Field(name, value);
    return framing.Valid();
  }

  // A block without a body, by its status or its length, ends the fetch at its headers.
  bool EndOfBlock() {
    if (!FieldDone()) return false;
    inBlock = false;
    redirects = IsRedirect(status) && !location.empty();
    if (status >= 200 && !redirects) final = true;
    endsAtHeaders = final && (status == 204 || status == 304 || BodyLength() == 0);
    return true;
  }
};

// An interim reply of `size` bytes.
std::string Interim(std::size_t size) {
  std::string head = "HTTP/1.1 100 Continue\r\nX-Pad: ";
  return head.append(size - head.size() - 4, 'a').append("\r\n\r\n");
}

void Read(std::string_view input, bool followAtOnce) {
  HeaderBlocks blocks;
  Model model;
  std::size_t accepted = 0;
  bool wasFinal = false;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) break;  // libcurl hands over whole lines only
    const std::string_view line = input.substr(at, end + 1 - at);
    at = end + 1;
    const bool wasRedirect = blocks.Redirects();
    const std::string wasLocation = blocks.Location();
    if (line.front() == '\0') {
      blocks.BodyStarted();
      model.BodyStarted();
      Require(blocks.FinalDone() == !wasRedirect);
    } else {
      const DWORD code = blocks.Line(line);
      Require(code == 0 || code == ERROR_HTTP_INVALID_SERVER_RESPONSE);
      Require((code == 0) == model.Line(line));
      if (code != 0) return;  // the fetch ends there
      accepted += line.size();
      Require(accepted <= HeaderBlocks::kMaxBytes);
      // A folded line is joined, never taken for a field of its own or a block's end.
      if (line.front() == ' ' || line.front() == '\t') Require(blocks.FinalDone() == wasFinal);
      if (wasRedirect && blocks.Redirects()) Require(blocks.Location() == wasLocation);
    }
    Require(!wasFinal || blocks.FinalDone());  // the final response stays final
    wasFinal = blocks.FinalDone();
    Require(blocks.FinalDone() == model.final);
    Require(blocks.Redirects() == model.redirects);
    Require(!(blocks.Redirects() && blocks.FinalDone()));
    Require(!blocks.EndsAtItsHeaders() || blocks.FinalDone());
    Require(blocks.BodyChunked() == model.ChunkedBody());
    Require(blocks.BodyLength() == model.BodyLength());
    if (fuzzrules::Text(line).empty() && !blocks.Redirects()) {
      Require(blocks.EndsAtItsHeaders() == model.endsAtHeaders);
    }
    if (blocks.Redirects()) {
      // A redirect is a 3xx other than 304, and leads where its Location says, trimmed.
      Require(IsRedirect(model.status));
      const std::string& location = blocks.Location();
      Require(location == model.location);
      Require(!location.empty() && !fuzzrules::IsBlank(location.front()) &&
              !fuzzrules::IsBlank(location.back()));
      if (followAtOnce) {
        blocks.Followed();
        model.Followed();
        Require(!blocks.Redirects());
      }
    }
    if (blocks.EndsAtItsHeaders()) return;  // the fetch is done
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Read(input, true);
  // The interim reply that fills the bound costs more than the rest of the input together,
  // so one input in 32 is read after it; the others are read again without it.
  if (size % 32 != 0 || size > HeaderBlocks::kMaxBytes / 2) {
    Read(input, false);
    return 0;
  }
  // Room for about three quarters of the input after the interim reply.
  Read(Interim(HeaderBlocks::kMaxBytes - size * 3 / 4) + std::string(input), false);
  return 0;
}
