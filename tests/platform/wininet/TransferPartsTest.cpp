// SPDX-License-Identifier: MIT
// The parts of a transfer, each without a socket: the body buffer, the header blocks, the
// body's framing, the receive clock and the table of libcurl's results.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/wininet/BodyBuffer.h"
#include "platform/wininet/BodyFraming.h"
#include "platform/wininet/CurlFailure.h"
#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/ReceiveClock.h"
#include "platform/wininet/UrlReference.h"
#include "tests/support/CaseName.h"

namespace {

using namespace std::chrono_literals;
using wininet::BodyBuffer;
using wininet::FailureContext;
using wininet::HeaderBlocks;
using wininet::ReceiveClock;

// --- The body buffer: deliveries in, reads out, in order, within the stage's bound.

struct BodyCase {
  const char* name;
  std::vector<std::string> deliveries;  // all arrive during the first read
  std::size_t readSize;
  std::vector<std::string> reads;  // what each read then places, without further deliveries
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class BodyBufferTest : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyBufferTest, ReadsGetTheBytesInOrder) {
  const BodyCase& c = GetParam();
  BodyBuffer body(8);
  std::string buffer(c.readSize, '\0');
  std::vector<std::string> reads;
  body.Begin(buffer.data(), buffer.size());
  for (const std::string& delivery : c.deliveries) {
    ASSERT_TRUE(body.Fits(delivery.size())) << delivery;
    ASSERT_TRUE(body.Put(delivery.data(), delivery.size()));
  }
  reads.push_back(buffer.substr(0, body.End()));
  while (body.Staged() > 0) {
    body.Begin(buffer.data(), buffer.size());
    reads.push_back(buffer.substr(0, body.End()));
  }
  EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BodyBufferTest,
    testing::Values(
        BodyCase{"SmallerThanTheRead", {"ab", "c"}, 5, {"abc"}},
        BodyCase{"ExactlyTheRead", {"abcde"}, 5, {"abcde"}},
        BodyCase{"OverflowIsStagedForTheNextReads", {"abc", "defghij"}, 4, {"abcd", "efgh", "ij"}},
        BodyCase{"StageFilledToItsBound", {"abcdefghij"}, 2, {"ab", "cd", "ef", "gh", "ij"}}),
    CaseName());

TEST(BodyBuffer, ADeliveryPastTheStagesBoundMustWait) {
  BodyBuffer body(8);
  char buffer[2];
  body.Begin(buffer, sizeof buffer);
  EXPECT_TRUE(body.Fits(10));   // 2 into the read, 8 staged
  EXPECT_FALSE(body.Fits(11));  // one byte too many
  ASSERT_TRUE(body.Put("0123456789", 10));
  EXPECT_TRUE(body.TargetFull());
  EXPECT_FALSE(body.Fits(1));  // nothing more until a read takes some
  EXPECT_EQ(body.End(), 2u);
  body.Begin(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, body.End()), "23");
  EXPECT_EQ(body.Staged(), 6u);
}

// --- The header blocks: which block is final, which redirects, what is refused.

constexpr DWORD kInvalid = ERROR_HTTP_INVALID_SERVER_RESPONSE;

struct BlocksCase {
  const char* name;
  std::vector<std::string> lines;  // each without its CR LF, unless it ends in a line feed
  DWORD code;                      // of the last line; every earlier one is accepted
  bool finalDone;
  bool redirects;
  bool endsAtItsHeaders;
  const char* location = nullptr;  // when set, where the redirect leads
  friend void PrintTo(const BlocksCase& c, std::ostream* os) { *os << c.name; }
};

class HeaderBlocksTest : public testing::TestWithParam<BlocksCase> {};

TEST_P(HeaderBlocksTest, JudgesTheReply) {
  const BlocksCase& c = GetParam();
  HeaderBlocks blocks;
  DWORD code = 0;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    code = blocks.Line(c.lines[i].ends_with('\n') ? c.lines[i] : c.lines[i] + "\r\n");
    if (i + 1 < c.lines.size()) {
      ASSERT_EQ(code, 0u) << c.lines[i];
    }
  }
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(blocks.FinalDone(), c.finalDone);
  EXPECT_EQ(blocks.Redirects(), c.redirects);
  EXPECT_EQ(blocks.EndsAtItsHeaders(), c.endsAtItsHeaders);
  if (c.location != nullptr) {
    EXPECT_EQ(blocks.Location(), c.location);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, HeaderBlocksTest,
    testing::Values(
        BlocksCase{"FinalOk", {"HTTP/1.1 200 OK", "Content-Length: 3", ""}, 0, true, false, false},
        BlocksCase{
            "NotDoneBeforeTheBlankLine", {"HTTP/1.1 200 OK", "Server: x"}, 0, false, false, false},
        BlocksCase{"InterimThenFinal",
                   {"HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{
            "InterimAlone", {"HTTP/1.1 103 Early Hints", "Link: </x>", ""}, 0, false, false, false},
        BlocksCase{"RedirectWithLocation",
                   {"HTTP/1.1 302 Found", "Location: /b", ""},
                   0,
                   false,
                   true,
                   false},
        BlocksCase{"LocationInCapitals",
                   {"HTTP/1.1 301 Moved", "LOCATION: /b", ""},
                   0,
                   false,
                   true,
                   false},
        BlocksCase{"ThreeHundredWithoutLocationIsFinal",
                   {"HTTP/1.1 302 Found", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"EmptyLocationIsFinal",
                   {"HTTP/1.1 302 Found", "Location:  ", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"NotModifiedWithLocationIsFinal",
                   {"HTTP/1.1 304 Not Modified", "Location: /b", ""},
                   0,
                   true,
                   false,
                   true},
        BlocksCase{"NotModifiedAlone", {"HTTP/1.1 304 Not Modified", ""}, 0, true, false, true},
        BlocksCase{
            "EmptyByItsLength", {"HTTP/1.1 200 OK", "Content-Length: 0", ""}, 0, true, false, true},
        BlocksCase{"ChunkedOverAnEmptyLength",
                   {"HTTP/1.1 200 OK", "Content-Length: 0", "Transfer-Encoding: chunked", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"RedirectThenFinal",
                   {"HTTP/1.1 302 Found", "Location: /b", "", "HTTP/1.1 200 OK", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"SameLengthTwice",
                   {"HTTP/1.1 200 OK", "Content-Length: 5", "content-length: 5", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"SameLengthInAList",
                   {"HTTP/1.1 200 OK", "Content-Length: 5 , 5", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"ConflictingLengths",
                   {"HTTP/1.1 200 OK", "Content-Length: 5", "Content-Length: 6", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"ConflictingLengthsInAList",
                   {"HTTP/1.1 200 OK", "Content-Length: 5, 6", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"LengthThatIsNoNumber",
                   {"HTTP/1.1 200 OK", "Content-Length: 5x", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"LengthsOfSeparateBlocksMayDiffer",
                   {"HTTP/1.1 302 Found", "Location: /b", "Content-Length: 0", "",
                    "HTTP/1.1 200 OK", "Content-Length: 9", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"Chunked",
                   {"HTTP/1.1 200 OK", "Transfer-Encoding: Chunked", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"CompressedTransferCoding",
                   {"HTTP/1.1 200 OK", "Transfer-Encoding: gzip, chunked", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"CompressionInItsOwnLine",
                   {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Transfer-Encoding: br", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"ContentEncodingIsNotJudged",
                   {"HTTP/1.1 200 OK", "Content-Encoding: gzip", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{
            "TrailerField", {"HTTP/1.1 200 OK", "", "Checksum: 1", ""}, 0, true, false, false},
        BlocksCase{"TrailerWithoutAColon",
                   {"HTTP/1.1 200 OK", "", "no colon here"},
                   kInvalid,
                   true,
                   false,
                   false},
        BlocksCase{"StatusLineInTheTrailer",
                   {"HTTP/1.1 200 OK", "", "HTTP/1.1 200 OK"},
                   kInvalid,
                   true,
                   false,
                   false},
        BlocksCase{"EachBlockStartsWithoutALocation",
                   {"HTTP/1.1 302 Found", "Location: /b", "", "HTTP/1.1 302 Found", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"LargestSignedLength",
                   {"HTTP/1.1 200 OK", "Content-Length: 9223372036854775807", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"LengthPastASigned64BitSize",
                   {"HTTP/1.1 200 OK", "Content-Length: 9223372036854775808", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"IdentityTransferCoding",
                   {"HTTP/1.1 200 OK", "Transfer-Encoding: identity", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"ChunkedWithAnEmptyElement",
                   {"HTTP/1.1 200 OK", "Transfer-Encoding: , chunked,", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{
            "ChunkedTwiceAcrossLines",
            {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Transfer-Encoding: chunked", ""},
            kInvalid,
            false,
            false,
            false},
        BlocksCase{
            "ChunkedNotLast",
            {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Transfer-Encoding: identity", ""},
            kInvalid,
            false,
            false,
            false},
        BlocksCase{"ChunkedOfAnEarlierBlockDoesNotCount",
                   {"HTTP/1.1 100 Continue", "Transfer-Encoding: chunked", "", "HTTP/1.1 200 OK",
                    "Transfer-Encoding: chunked", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{"FoldedLineIsJoinedToTheFieldBefore",
                   {"HTTP/1.1 302 Found", "Location:", " /b", "X: 1"},
                   0,
                   false,
                   true,
                   false,
                   "/b"},
        // Only the line after a Location shows whether a fold goes on it.
        BlocksCase{"LocationWaitsForTheLineAfterIt",
                   {"HTTP/1.1 302 Found", "Location: /b"},
                   0,
                   false,
                   false,
                   false},
        BlocksCase{"FoldGoesOnALocationThatNamesATarget",
                   {"HTTP/1.1 302 Found", "Location: /b", "\tc", "X: 1"},
                   0,
                   false,
                   true,
                   false,
                   "/b c"},
        BlocksCase{"FoldOfWhitespaceAloneAddsNothingToALocation",
                   {"HTTP/1.1 302 Found", "Location: /b", "  ", ""},
                   0,
                   false,
                   true,
                   false,
                   "/b"},
        BlocksCase{"LineAfterALocationIsJudged",
                   {"HTTP/1.1 302 Found", "Location: /b", "no colon"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"FoldAfterALocationIsJudged",
                   {"HTTP/1.1 302 Found", "Location: /b", " c\rd"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"SecondLocationNamingAnotherTarget",
                   {"HTTP/1.1 302 Found", "Location: /b", "Location: /c"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"SecondLocationNamingTheSameTarget",
                   {"HTTP/1.1 302 Found", "Location: /b", "Location:  /b "},
                   0,
                   false,
                   true,
                   false,
                   "/b"},
        BlocksCase{"FoldedLengthIsJoinedAndRead",
                   {"HTTP/1.1 200 OK", "Content-Length: 5", "\t6", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{
            "FoldBeforeTheFirstField", {"HTTP/1.1 200 OK", " X: 1"}, kInvalid, false, false, false},
        BlocksCase{"TwoLocationsInAFinalReply",
                   {"HTTP/1.1 200 OK", "Location: /a", "X: 1", "Location: /b", ""},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"ALocationRepeatedInAFinalReply",
                   {"HTTP/1.1 200 OK", "Location: /a", "Location:", "Location: \t/a", ""},
                   0,
                   true,
                   false,
                   false},
        BlocksCase{
            "LinesPastTheOneAfterALocationAreNotRead",
            {"HTTP/1.1 302 Found", "Location: /first", "X: 1", "Location: /second", "no colon"},
            0,
            false,
            true,
            false,
            "/first"},
        BlocksCase{"EmptyLocationThenOneThatNamesATarget",
                   {"HTTP/1.1 302 Found", "Location:", "Location: /b", ""},
                   0,
                   false,
                   true,
                   false,
                   "/b"},
        BlocksCase{"CarriageReturnInsideALine",
                   {"HTTP/1.1 200 OK", "X: 1\rY: 2"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"NulInsideALine",
                   {"HTTP/1.1 200 OK", std::string("X: 1\0"
                                                   "2",
                                                   6)},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{
            "CarriageReturnInTheStatusLine", {"HTTP/1.1 200 O\rK"}, kInvalid, false, false, false},
        BlocksCase{"WhitespaceBeforeTheColon",
                   {"HTTP/1.1 200 OK", "Location : /b"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{
            "NameThatIsNoToken", {"HTTP/1.1 200 OK", "X(1): 2"}, kInvalid, false, false, false},
        BlocksCase{"HeaderLineWithoutAColon",
                   {"HTTP/1.1 200 OK", "no colon"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"BlockThatStartsWithoutAStatusLine",
                   {"HTTP/1.1 100 Continue", "", "X: 1"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"StatusLineInsideABlock",
                   {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
                   kInvalid,
                   false,
                   false,
                   false},
        BlocksCase{"HttpOneZero", {"HTTP/1.0 200 OK", ""}, 0, true, false, false},
        BlocksCase{"AnotherMajorVersion", {"HTTP/2 200 OK"}, kInvalid, false, false, false},
        BlocksCase{"AHigherMinorVersion", {"HTTP/1.2 200 OK"}, kInvalid, false, false, false},
        BlocksCase{"TwoSpacesBeforeTheStatus", {"HTTP/1.1  200 OK"}, kInvalid, false, false, false},
        BlocksCase{"StatusRunIntoItsReason", {"HTTP/1.1 200OK"}, kInvalid, false, false, false},
        BlocksCase{"FoldedTrailerLine",
                   {"HTTP/1.1 200 OK", "", "Checksum: 1", "\t2"},
                   kInvalid,
                   true,
                   false,
                   false},
        BlocksCase{"StatusWithoutAReasonPhrase", {"HTTP/1.1 204", ""}, 0, true, false, true},
        BlocksCase{"StatusEndedByABareLineFeed", {"HTTP/1.1 204\n", "\n"}, 0, true, false, true},
        BlocksCase{
            "StatusWithALetterForItsLastDigit", {"HTTP/1.1 20x OK"}, kInvalid, false, false, false},
        BlocksCase{"FoldedTrailerLineWithAColon",
                   {"HTTP/1.1 200 OK", "", "Checksum: 1", " more: 2"},
                   kInvalid,
                   true,
                   false,
                   false},
        BlocksCase{"FourDigitStatus", {"HTTP/1.1 2000 OK"}, kInvalid, false, false, false},
        BlocksCase{"TwoDigitStatus", {"HTTP/1.1 20 OK"}, kInvalid, false, false, false},
        BlocksCase{"StatusBelowOneHundred", {"HTTP/1.1 099 Odd"}, kInvalid, false, false, false},
        BlocksCase{"StatusLineWithoutAStatus", {"HTTP/1.1"}, kInvalid, false, false, false},
        // libcurl takes it for a field of the 200, and shows that reply's body.
        BlocksCase{"StatusLineWithAColonInsideABlock",
                   {"HTTP/1.1 200 OK", "HTTP/1.1 302 Found: x"},
                   kInvalid,
                   false,
                   false,
                   false}),
    CaseName());

TEST(HeaderBlocks, TheBoundIsTwoHundredAndFiftySixKibibytesExactly) {
  // Below libcurl's own 300 KiB, so the fault is ours to name; a byte more fails.
  HeaderBlocks blocks;
  const std::string status = "HTTP/1.1 200 OK\r\n";
  ASSERT_EQ(blocks.Line(status), 0u);
  const std::string line = "X: " + std::string(256 * 1024 - status.size() - 5, 'x') + "\r\n";
  EXPECT_EQ(blocks.Line(line), 0u);
  EXPECT_EQ(blocks.Line("\r\n"), kInvalid);
}

TEST(HeaderBlocks, AllBlocksTogetherAreBounded) {
  HeaderBlocks blocks;
  const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
  // Two blocks, each under the bound, that together pass it.
  ASSERT_EQ(blocks.Line("HTTP/1.1 302 Found\r\n"), 0u);
  ASSERT_EQ(blocks.Line("Location: /b\r\n"), 0u);
  std::size_t sent = 0;
  for (; sent < HeaderBlocks::kMaxBytes / 2; sent += filler.size()) {
    ASSERT_EQ(blocks.Line(filler), 0u);
  }
  ASSERT_EQ(blocks.Line("\r\n"), 0u);
  ASSERT_EQ(blocks.Line("HTTP/1.1 200 OK\r\n"), 0u);
  DWORD code = 0;
  for (; code == 0 && sent < 2 * HeaderBlocks::kMaxBytes; sent += filler.size()) {
    code = blocks.Line(filler);
  }
  EXPECT_EQ(code, kInvalid);
  EXPECT_LE(sent, HeaderBlocks::kMaxBytes + filler.size());
}

// --- The body's framing: the chunked coding or the length read from its bytes, in one
// delivery or in many.

struct FramingCase {
  const char* name;
  std::string bytes;  // after the head of a 200 with `framing`
  DWORD code;         // 0: every byte was taken
  std::string body;   // what reached the body buffer before the verdict
  bool complete;
  std::vector<std::string> framing = {"Transfer-Encoding: chunked"};  // its field lines
  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

class BodyFramingTest : public testing::TestWithParam<FramingCase> {};

// How the bytes are split into deliveries must not change the verdict.
TEST_P(BodyFramingTest, ReadsTheSameInOneDeliveryOrByteByByte) {
  const FramingCase& c = GetParam();
  for (const std::size_t step : {c.bytes.size(), std::size_t{1}}) {
    SCOPED_TRACE(step == 1 ? "byte by byte" : "in one delivery");
    HeaderBlocks blocks;
    ASSERT_EQ(blocks.Line("HTTP/1.1 200 OK\r\n"), 0u);
    for (const std::string& line : c.framing) ASSERT_EQ(blocks.Line(line + "\r\n"), 0u);
    ASSERT_EQ(blocks.Line("\r\n"), 0u);
    wininet::BodyFraming framing;
    BodyBuffer body(1 << 16);
    std::string target(1 << 16, '\0');
    body.Begin(target.data(), target.size());
    DWORD code = 0;
    for (std::size_t at = 0; at < c.bytes.size() && code == 0; at += step) {
      code = framing.Take(std::string_view(c.bytes).substr(at, step), blocks, body);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(target.substr(0, body.End()), c.body);
    EXPECT_EQ(framing.Complete(), c.complete);
    EXPECT_EQ(framing.CutShort(blocks), !c.complete);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BodyFramingTest,
    testing::Values(
        FramingCase{"TwoChunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 0, "abcde", true},
        FramingCase{"HexDigitsInEitherCase", "a\r\n0123456789\r\nB\r\n0123456789a\r\n0\r\n\r\n", 0,
                    "01234567890123456789a", true},
        FramingCase{"SixteenDigitsOfLeadingZeros", "0000000000000003\r\nabc\r\n0\r\n\r\n", 0, "abc",
                    true},
        FramingCase{"SeventeenDigits", "00000000000000003\r\nabc\r\n0\r\n\r\n", kInvalid, "",
                    false},
        FramingCase{"SizePastASigned64BitCount", "8000000000000000\r\nabc", kInvalid, "", false},
        FramingCase{"Extensions", "3;a=b;c\r\nabc\r\n0 ; d = \"e\\\"f\" ;g\r\n\r\n", 0, "abc",
                    true},
        FramingCase{"WhitespaceWithoutAnExtension", "3 \r\nabc\r\n0\r\n\r\n", kInvalid, "", false},
        FramingCase{"WhitespaceAfterAnExtensionName", "3;a \r\nabc\r\n0\r\n\r\n", kInvalid, "",
                    false},
        FramingCase{"WhitespaceAfterAnExtensionValue", "3;a=\"b\"\t\r\nabc\r\n0\r\n\r\n", kInvalid,
                    "", false},
        FramingCase{"ExtensionWithoutAName", "3;=b\r\nabc\r\n0\r\n\r\n", kInvalid, "", false},
        FramingCase{"ControlInAQuotedExtension", "3;a=\"\x01\"\r\nabc\r\n0\r\n\r\n", kInvalid, "",
                    false},
        FramingCase{"LoneLineFeeds", "3\nabc\n0\n\n", 0, "abc", true},
        FramingCase{"CarriageReturnWithoutALineFeed", "3\r\rabc\r\n0\r\n\r\n", kInvalid, "", false},
        FramingCase{"DataLongerThanItsSize", "3\r\nabcd\r\n0\r\n\r\n", kInvalid, "abc", false},
        FramingCase{"NoSize", "\r\nabc\r\n0\r\n\r\n", kInvalid, "", false},
        FramingCase{"Trailer", "3\r\nabc\r\n0\r\nChecksum: 1\r\nMore: 2\r\n\r\n", 0, "abc", true},
        FramingCase{"TrailerLineWithoutAColon", "3\r\nabc\r\n0\r\nno colon\r\n\r\n", kInvalid,
                    "abc", false},
        FramingCase{"FoldedTrailerLine", "3\r\nabc\r\n0\r\nChecksum: 1\r\n 2\r\n\r\n", kInvalid,
                    "abc", false},
        FramingCase{"WhatFollowsTheEndIsNotRead", "3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK", 0, "abc",
                    true},
        FramingCase{"CutShortInAChunk", "5\r\nabc", 0, "abc", false},
        FramingCase{"CutShortInTheTrailer", "3\r\nabc\r\n0\r\nChecks", 0, "abc", false},
        // What follows a body of its length is not read: no second reply is made of it.
        FramingCase{
            "LengthEndsTheBody", "helloHTTP/1.1 200 OK", 0, "hello", true, {"Content-Length: 5"}},
        FramingCase{"LengthCutShort", "hel", 0, "hel", false, {"Content-Length: 5"}},
        FramingCase{"LengthGivenByAFold", "hello!", 0, "hello", true, {"Content-Length:", " 5"}},
        FramingCase{"LengthOfAList", "hello!", 0, "hello", true, {"Content-Length: 5, 5"}},
        FramingCase{"ChunkedOverALength",
                    "5\r\nhello\r\n0\r\n\r\n",
                    0,
                    "hello",
                    true,
                    {"Content-Length: 3", "Transfer-Encoding: chunked"}}),
    CaseName());

TEST(BodyFraming, ABodyNeitherChunkedNorOfALengthIsDeliveredAsItCame) {
  HeaderBlocks blocks;
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "Server: x\r\n", "\r\n"}) {
    ASSERT_EQ(blocks.Line(line), 0u);
  }
  wininet::BodyFraming framing;
  BodyBuffer body(64);
  char target[16];
  body.Begin(target, sizeof target);
  EXPECT_EQ(framing.Take("3\r\nabc\r\n", blocks, body), 0u);
  EXPECT_EQ(std::string(target, body.End()), "3\r\nabc\r\n");
  EXPECT_FALSE(framing.Complete());
  EXPECT_FALSE(framing.CutShort(blocks));
}

TEST(BodyFraming, ANoContentReplyHasNoFramedBody) {
  for (const char* framing : {"Transfer-Encoding: chunked\r\n", "Content-Length: 5\r\n"}) {
    SCOPED_TRACE(framing);
    HeaderBlocks blocks;
    for (const char* line : {"HTTP/1.1 204 No Content\r\n", framing, "\r\n"}) {
      ASSERT_EQ(blocks.Line(line), 0u);
    }
    EXPECT_TRUE(blocks.EndsAtItsHeaders());
    EXPECT_FALSE(wininet::BodyFraming().CutShort(blocks));
  }
}

// --- Where a Location leads: the examples of RFC 3986, 5.4, from its base.

struct ReferenceCase {
  const char* name;
  const char* reference;
  const char* target;
  friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }
};

class UrlReferenceTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(UrlReferenceTest, ResolvesAsRfc3986Says) {
  EXPECT_EQ(wininet::ResolveReference("http://a/b/c/d;p?q", GetParam().reference),
            GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, UrlReferenceTest,
    testing::Values(ReferenceCase{"OtherScheme", "g:h", "g:h"},
                    ReferenceCase{"Sibling", "g", "http://a/b/c/g"},
                    ReferenceCase{"DotSibling", "./g", "http://a/b/c/g"},
                    ReferenceCase{"Folder", "g/", "http://a/b/c/g/"},
                    ReferenceCase{"Absolute", "/g", "http://a/g"},
                    ReferenceCase{"NetworkPath", "//g", "http://g"},
                    ReferenceCase{"QueryOnly", "?y", "http://a/b/c/d;p?y"},
                    ReferenceCase{"FragmentOnly", "#s", "http://a/b/c/d;p?q#s"},
                    ReferenceCase{"Empty", "", "http://a/b/c/d;p?q"},
                    ReferenceCase{"Dot", ".", "http://a/b/c/"},
                    ReferenceCase{"DotDot", "..", "http://a/b/"},
                    ReferenceCase{"DotDotSibling", "../g", "http://a/b/g"},
                    ReferenceCase{"UpToTheRoot", "../../", "http://a/"},
                    ReferenceCase{"PastTheRoot", "../../../g", "http://a/g"},
                    ReferenceCase{"DotsInAnAbsolutePath", "/./g/../h", "http://a/h"},
                    ReferenceCase{"DotsWithinNames", "g..", "http://a/b/c/g.."},
                    ReferenceCase{"DotsInAQueryStay", "g?y/./x", "http://a/b/c/g?y/./x"},
                    ReferenceCase{"SameSchemeIsStillAbsolute", "http:g", "http:g"},
                    // A colon after a slash, or first, starts no scheme.
                    ReferenceCase{"ColonAfterASlash", "g/h:i", "http://a/b/c/g/h:i"},
                    ReferenceCase{"ColonInAnAbsolutePath", "/wiki/Special:Random",
                                  "http://a/wiki/Special:Random"},
                    ReferenceCase{"ColonFirst", ":g", "http://a/b/c/:g"},
                    // Dots removed before "//" leave a path that must not read as a host.
                    ReferenceCase{"DotBeforeTwoSlashes", "http:/.//g/x", "http:/.//g/x"},
                    ReferenceCase{"DotDotsBeforeTwoSlashes", "http:/../..//g", "http:/.//g"}),
    CaseName());

TEST(UrlReference, SameResourceIgnoresFragmentsAndTheCaseOfSchemeAndHost) {
  EXPECT_TRUE(wininet::SameResource("http://h/p#top", "HTTP://H/p"));
  EXPECT_TRUE(wininet::SameResource("http://h", "http://h/"));
  EXPECT_FALSE(wininet::SameResource("http://h/p", "http://h/P"));
  EXPECT_FALSE(wininet::SameResource("http://h/p", "http://h/p?"));
  EXPECT_FALSE(wininet::SameResource("http://h/p", "https://h/p"));
}

// --- The receive clock: runs only while connected, from the last byte.

TEST(ReceiveClock, CountsOnlyWhileConnectedFromTheLastByte) {
  const auto t0 = ReceiveClock::Clock::time_point{} + 1h;
  ReceiveClock clock(30s);
  EXPECT_FALSE(clock.Expired(t0 + 1h));  // connecting: the connect time-out's business
  clock.Connected(t0);
  EXPECT_FALSE(clock.Expired(t0 + 30s));
  EXPECT_TRUE(clock.Expired(t0 + 31s));
  clock.Touch(t0 + 20s);
  EXPECT_FALSE(clock.Expired(t0 + 50s));
  EXPECT_TRUE(clock.Expired(t0 + 51s));
  clock.Connecting();  // a redirect's new connection
  EXPECT_FALSE(clock.Expired(t0 + 2h));
  clock.Connected(t0 + 2h);
  EXPECT_FALSE(clock.Expired(t0 + 2h + 30s));
}

// --- libcurl's results.

struct CurlCase {
  const char* name;
  int result;  // a CURLcode, or the number of one that a newer libcurl added
  FailureContext where;
  DWORD code;
  friend void PrintTo(const CurlCase& c, std::ostream* os) { *os << c.name; }
};

class CurlFailureTest : public testing::TestWithParam<CurlCase> {};

TEST_P(CurlFailureTest, Maps) {
  EXPECT_EQ(wininet::FailureFromCurl(GetParam().result, GetParam().where), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CurlFailureTest,
    testing::Values(
        CurlCase{"Ok", CURLE_OK, {}, 0},
        CurlCase{"Resolve", CURLE_COULDNT_RESOLVE_HOST, {}, ERROR_INTERNET_NAME_NOT_RESOLVED},
        CurlCase{"Refused", CURLE_COULDNT_CONNECT, {}, ERROR_INTERNET_CANNOT_CONNECT},
        CurlCase{
            "Reset", CURLE_RECV_ERROR, {.osErrno = ECONNRESET}, ERROR_INTERNET_CONNECTION_RESET},
        CurlCase{"OtherReceiveError",
                 CURLE_RECV_ERROR,
                 {.osErrno = EPIPE},
                 ERROR_INTERNET_CONNECTION_ABORTED},
        CurlCase{"ReplyInNoKnownVersion", CURLE_UNSUPPORTED_PROTOCOL, {}, kInvalid},
        CurlCase{"HeaderLinePastLibcurlsLimit", CURLE_OUT_OF_MEMORY, {.inHeaders = true}, kInvalid},
        CurlCase{"TrailerLineLibcurlRefuses",
                 CURLE_BAD_FUNCTION_ARGUMENT,
                 {.afterHeaders = true},
                 kInvalid},
        CurlCase{
            "BadArgumentOfOurs", CURLE_BAD_FUNCTION_ARGUMENT, {}, ERROR_INTERNET_INTERNAL_ERROR},
        CurlCase{"OutOfMemoryInTheBody", CURLE_OUT_OF_MEMORY, {}, ERROR_NOT_ENOUGH_MEMORY},
        // libcurl 8's CURLE_TOO_LARGE (100), which stands where libcurl 7 ran out of memory.
        CurlCase{"HeaderLinePastLibcurl8sLimit", 100, {.inHeaders = true}, kInvalid},
        CurlCase{"TooLargeInTheBody", 100, {}, ERROR_NOT_ENOUGH_MEMORY},
        // libcurl 8's CURLE_ECH_REQUIRED (101).
        CurlCase{"EncryptedHelloRefused", 101, {}, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        CurlCase{"Http2Framing", CURLE_HTTP2_STREAM, {}, kInvalid},
        CurlCase{"UntrustedCertificate",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 20},  // no trusted issuer
                 ERROR_INTERNET_INVALID_CA},
        CurlCase{"OptionWeNeverSet", CURLE_UNKNOWN_OPTION, {}, ERROR_INTERNET_INTERNAL_ERROR},
        CurlCase{
            "SendError", CURLE_SEND_ERROR, {.osErrno = EPIPE}, ERROR_INTERNET_CONNECTION_ABORTED},
        CurlCase{"SendAfterAReset",
                 CURLE_SEND_ERROR,
                 {.osErrno = ECONNRESET},
                 ERROR_INTERNET_CONNECTION_RESET},
        CurlCase{"FailedTlsHandshake",
                 CURLE_SSL_CONNECT_ERROR,
                 {},
                 ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        CurlCase{"ChunkedFramingUnread", CURLE_RECV_ERROR, {.bodyChunked = true}, kInvalid},
        // The request for a certificate explains a broken connection, not a silent one.
        CurlCase{"SilentAfterAskingForACertificate",
                 CURLE_OPERATION_TIMEDOUT,
                 {.certificateAsked = true},
                 ERROR_INTERNET_TIMEOUT},
        CurlCase{"ResetInAChunkedBody",
                 CURLE_RECV_ERROR,
                 {.osErrno = ECONNRESET, .bodyChunked = true},
                 ERROR_INTERNET_CONNECTION_RESET},
        CurlCase{"ProxyRefusesTheTunnel",
                 CURLE_RECV_ERROR,
                 {.proxyStatus = 502},
                 ERROR_INTERNET_INVALID_PROXY_REQUEST},
        CurlCase{"FailureInsideAnOpenTunnel",
                 CURLE_RECV_ERROR,
                 {.osErrno = ECONNRESET, .proxyStatus = 200},
                 ERROR_INTERNET_CONNECTION_RESET},
        CurlCase{"ExpiredCertificate",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 10},
                 ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        CurlCase{"CertificateNotYetValid",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 9},
                 ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        CurlCase{"CertificateForAnotherHost",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 62},
                 ERROR_INTERNET_SEC_CERT_CN_INVALID},
        CurlCase{"NameRefusedByLibcurl",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 1},  // as libcurl leaves it
                 ERROR_INTERNET_SEC_CERT_CN_INVALID},
        CurlCase{"SelfSignedCertificate",
                 CURLE_PEER_FAILED_VERIFICATION,
                 {.certificateVerdict = 18},
                 ERROR_INTERNET_INVALID_CA}),
    CaseName());

}  // namespace
