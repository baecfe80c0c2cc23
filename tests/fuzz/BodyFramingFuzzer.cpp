// SPDX-License-Identifier: MIT
// Fuzzes the chunked coding of a final response's body, as BodyFraming takes it apart. The
// input's first byte says how many places (at most 15) the rest is cut at, and the pairs of
// bytes after it where; what follows is the body as the server sent it after its head. It is
// delivered whole, cut at those places, and byte by byte, and each way must read the same as
// a model of RFC 9112, 7.1, that reads the bytes delivered so far at once: a chunk size of at
// most 16 hexadecimal digits within a signed 64-bit count, its extensions, the line ends CR LF
// or a lone LF, the data and the CR LF after it, and a trailer of field lines up to a blank
// line, after which nothing is read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wininet/BodyBuffer.h"
#include "platform/wininet/BodyFraming.h"
#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/InternetErrors.h"
#include "tests/fuzz/FieldRules.h"

namespace {

using wininet::HeaderBlocks;

void Require(bool holds) {
  if (!holds) std::abort();
}

constexpr const char* kHead[] = {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"};

// What the model makes of bytes: refused at some byte, the body's end reached, or neither
// yet; and the data of the chunks before that.
struct Reading {
  bool refused = false;
  bool complete = false;
  std::string body;
  bool operator==(const Reading&) const = default;
};

// Reads the chunked body from the start of `in` at once, as far as it goes. Each rule returns
// false when the bytes break it, and sets `more` when they end before it can tell.
class Model {
 public:
  explicit Model(std::string_view in) : in_(in) {}

  Reading Read() {
    Reading reading;
    reading.refused = !Body(reading.body);
    reading.complete = !reading.refused && !more_;
    return reading;
  }

 private:
  bool AtEnd() {
    if (at_ < in_.size()) return false;
    more_ = true;
    return true;
  }
  bool Peek(char c) { return !AtEnd() && in_[at_] == c; }
  bool Blanks() {
    while (!AtEnd() && fuzzrules::IsBlank(in_[at_])) ++at_;
    return !more_;
  }
  bool Token() {
    const std::size_t start = at_;
    while (!AtEnd() && fuzzrules::IsTchar(in_[at_])) ++at_;
    return more_ || at_ > start;
  }
  // CRLF, or a lone LF.
  bool LineEnd() {
    if (Peek('\r')) ++at_;
    if (more_) return true;
    if (!Peek('\n')) return more_;
    ++at_;
    return true;
  }

  static int Hex(char c) {
    const std::string_view digits = "0123456789abcdef";
    const std::size_t at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }

  bool Size(std::uint64_t& size) {
    int digits = 0;
    size = 0;
    while (!AtEnd() && Hex(in_[at_]) >= 0) {
      size = size * 16 + static_cast<std::uint64_t>(Hex(in_[at_]));
      if (++digits > 16 || size > static_cast<std::uint64_t>(INT64_MAX)) return false;
      ++at_;
    }
    return more_ || digits > 0;
  }

  // quoted-string (RFC 9110, 5.6.4), from its opening quote.
  bool Quoted() {
    ++at_;
    while (!AtEnd()) {
      const auto c = static_cast<unsigned char>(in_[at_++]);
      if (c == '"') return true;
      if (c == '\\') {
        if (AtEnd()) return true;
        const auto next = static_cast<unsigned char>(in_[at_++]);
        if (!(next == '\t' || next == ' ' || (next >= 0x21 && next != 0x7F))) return false;
      } else if (!(c == '\t' || c == ' ' || (c >= 0x21 && c != 0x7F))) {
        return false;
      }
    }
    return true;
  }

  // *( BWS ";" BWS chunk-ext-name [ BWS "=" BWS chunk-ext-val ] ), then the line's end.
  bool Extensions() {
    while (true) {
      const std::size_t before = at_;
      if (!Blanks()) return true;
      if (!Peek(';')) {
        at_ = before;  // BWS only before a ";"
        return LineEnd();
      }
      ++at_;
      if (!Blanks() || !Token()) return more_;
      if (more_) return true;
      const std::size_t afterName = at_;
      if (!Blanks()) return true;
      if (!Peek('=')) {
        if (more_) return true;
        at_ = afterName;  // or a "="
        continue;
      }
      ++at_;
      if (!Blanks()) return true;
      if (Peek('"')) {
        if (!Quoted()) return false;
      } else if (!Token()) {
        return more_;
      }
      if (more_) return true;
    }
  }

  bool Body(std::string& body) {
    while (true) {
      std::uint64_t size = 0;
      if (!Size(size)) return false;
      if (more_) return true;
      if (!Extensions()) return false;
      if (more_) return true;
      if (size == 0) return Trailer();
      const std::size_t data =
          static_cast<std::size_t>(std::min<std::uint64_t>(size, in_.size() - at_));
      body.append(in_.substr(at_, data));
      at_ += data;
      if (data < size) {
        more_ = true;
        return true;
      }
      if (!LineEnd()) return false;
      if (more_) return true;
    }
  }

  // trailer-section CRLF, each line judged as a field line of the head is, and all of them
  // within the head's bound.
  bool Trailer() {
    std::size_t bytes = 0;
    for (const char* line : kHead) bytes += std::string_view(line).size();
    while (true) {
      const std::size_t end = in_.find('\n', at_);
      if (end == std::string_view::npos) {
        more_ = true;
        return in_.size() - at_ <= HeaderBlocks::kMaxBytes;
      }
      const std::string_view line = in_.substr(at_, end + 1 - at_);
      at_ = end + 1;
      bytes += line.size();
      if (bytes > HeaderBlocks::kMaxBytes) return false;
      const std::string_view text = fuzzrules::Text(line);
      if (text.empty()) return true;
      if (fuzzrules::IsBlank(text.front()) || !fuzzrules::IsFieldLine(text)) return false;
    }
  }

  std::string_view in_;
  std::size_t at_ = 0;
  bool more_ = false;
};

// Delivers `body` in the pieces that `cuts` makes, checking each step against the model of
// the bytes delivered so far when `everyStep`.
Reading Deliver(std::string_view bytes, const std::vector<std::size_t>& cuts, bool everyStep) {
  HeaderBlocks blocks;
  for (const char* line : kHead) Require(blocks.Line(line) == 0);
  Require(blocks.BodyChunked());
  wininet::BodyFraming framing;
  wininet::BodyBuffer buffer(0);
  Reading reading;
  std::string scratch(bytes.size(), '\0');
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
    const std::string_view piece = bytes.substr(from, to - from);
    from = to;
    const bool wasComplete = framing.Complete();
    const std::size_t bodyBefore = reading.body.size();
    // A delivery's decoded bytes go straight into a target as large as it: none are staged.
    buffer.Begin(scratch.data(), piece.size());
    const DWORD code = framing.Take(piece, blocks, buffer);
    reading.body.append(scratch.data(), buffer.End());
    Require(buffer.Staged() == 0);
    Require(code == 0 || code == ERROR_HTTP_INVALID_SERVER_RESPONSE);
    reading.refused = code != 0;
    reading.complete = framing.Complete();
    Require(!wasComplete || (reading.complete && reading.body.size() == bodyBefore));
    Require(framing.CutShort(blocks) == !reading.complete);
    Require(!(reading.refused && reading.complete));
    if (everyStep) Require(reading == Model(bytes.substr(0, to)).Read());
    if (reading.refused) break;  // the fetch ends there
  }
  // Once the body has ended, nothing more is read.
  if (reading.complete) {
    buffer.Begin(scratch.data(), scratch.size());
    Require(framing.Take(bytes, blocks, buffer) == 0 && buffer.End() == 0 && framing.Complete());
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t count = static_cast<unsigned char>(input.front()) % 16;
  input.remove_prefix(1);
  if (input.size() < 2 * count) return 0;
  const std::string_view bytes = input.substr(2 * count);
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<unsigned char>(input[2 * i]) |
                           static_cast<std::size_t>(static_cast<unsigned char>(input[2 * i + 1]))
                               << 8;
    cuts.push_back(at % (bytes.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());

  const Reading model = Model(bytes).Read();
  Require(model.body.size() <= bytes.size());
  Require(Deliver(bytes, {}, false) == model);
  Require(Deliver(bytes, cuts, true) == model);
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < bytes.size(); ++at) everyByte.push_back(at);
  Require(Deliver(bytes, everyByte, false) == model);
  return 0;
}
