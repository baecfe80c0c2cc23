// SPDX-License-Identifier: MIT
// FetchPageText against a scripted Internet client: what it asks of each call, how it
// builds the text from the reads, and what it leaves behind when a call fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "platform/rtl/Exception.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/wininet/InternetErrors.h"
#include "src/Unit1.h"
#include "tests/support/EnvScope.h"
#include "tests/support/ScriptedInternet.h"

namespace {

using testing::ElementsAre;

// The fixture's test bodies fill in the script, call Fetch, then check the resulting text and the
// recorded calls. A parameterized suite derives from it and adds only its case type.
class FetchScripted : public testing::Test {
 protected:
  // The script is shared by the tests in this program, so replies, failures and recorded calls
  // left by an earlier test must be gone before the next one sets its own.
  void SetUp() override { ResetScript(); }

  // Runs a fetch; returns the error it raised, if any.
  std::optional<EOSError> Fetch(std::string& text) {
    // Only EOSError becomes a return value; any other exception escapes and fails the test.
    // Because text is passed by reference, the caller can still check what was stored before the
    // error.
    try {
      FetchPageText("My Own Client", "http://moon.invalid/moon/where.html", text);
    } catch (const EOSError& e) {
      return e;
    }
    return std::nullopt;
  }

  // Multi-byte expectations such as "\xc3\xa9abc" depend on a UTF-8 locale. As a member, it is in
  // place before SetUp and lasts through the test body.
  LocaleScope locale_{"C.UTF-8"};
};

TEST_F(FetchScripted, AsksEachCallAsThePlatformExpectsAndClosesRequestThenSession) {
  // One scripted chunk gives two InternetReadFile calls: the first delivers it, and the second
  // finds nothing more and ends the loop.
  Script().reads = {"hello world"};
  std::string text = "stale";
  EXPECT_FALSE(Fetch(text));
  EXPECT_EQ(text, "hello");
  EXPECT_THAT(Script().calls,
              ElementsAre("InternetOpenA('My Own Client', 0, null, null, 0)",
                          "InternetOpenUrlA(session, 'http://moon.invalid/moon/where.html', "
                          "null, 0, 0, 0)",
                          "InternetReadFile(request, 8097)", "InternetReadFile(request, 8097)",
                          "InternetCloseHandle(request)", "InternetCloseHandle(session)"));
}

// Each string in reads is delivered by one read, and text is the expected result of the whole
// fetch. PrintTo shows the name in place of the raw bytes.
struct ChunkCase {
  const char* name;
  std::vector<std::string> reads;
  std::string text;
  friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
};

class FetchChunks : public FetchScripted, public testing::WithParamInterface<ChunkCase> {};

TEST_P(FetchChunks, TakesTheDecodedOpeningOfEachChunk) {
  Script().reads = GetParam().reads;
  std::string text = "typed by the user";
  ASSERT_FALSE(Fetch(text));
  EXPECT_EQ(text, GetParam().text);
}

// The limit is five bytes per chunk, not five characters. "abcd\xc3\xa9zz" is cut after \xc3, and
// that half character is dropped, leaving "abcd". A stray \xa9 uses up one of the five bytes but
// yields nothing, so "abcd" remains. Strings holding a NUL need an explicit length, or
// construction would stop at it. Literals are split after a hex escape because a following letter
// from a to f would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Reads, FetchChunks,
    testing::Values(ChunkCase{"EmptyBodyClearsTheText", {}, ""},
                    ChunkCase{"ShortChunkWhole", {"abc"}, "abc"},
                    ChunkCase{"LongChunkFirstFive", {std::string(3000, 'q')}, "qqqqq"},
                    ChunkCase{
                        "EachChunkInOrder", {"first chunk", "second", "3rd!"}, "firstsecon3rd!"},
                    ChunkCase{"NulEndsTheChunk", {std::string("ab\0cdef", 7), "xyz"}, "abxyz"},
                    ChunkCase{"LeadingNulAddsNothing", {std::string("\0abcd", 5), "xyz"}, "xyz"},
                    ChunkCase{"CharacterCutAtFiveIsDroppedAlone", {"abcd\xc3\xa9zz"}, "abcd"},
                    ChunkCase{"TwoByteThenThreeLetters",
                              {"\xc3\xa9"
                               "abcdef"},
                              "\xc3\xa9"
                              "abc"},
                    ChunkCase{"FourByteCharacter", {"\xf0\x9f\x8c\x95!x"}, "\xf0\x9f\x8c\x95!"},
                    ChunkCase{"StrayContinuationFirst",
                              {"\xa9"
                               "abcdef"},
                              "abcd"}),
    CaseName());

TEST_F(FetchScripted, NarrowsToTheAnsiCodePage) {
  // This inner scope replaces the fixture's UTF-8 locale for the fetch. The bytes are still
  // decoded as UTF-8, so a two-byte or four-byte character becomes a single "?", not one per byte.
  LocaleScope c("C");
  Script().reads = {
      "\xc3\xa9"
      "abc",
      "\xf0\x9f\x8c\x95!"};
  std::string text;
  ASSERT_FALSE(Fetch(text));
  EXPECT_EQ(text, "?abc?!");
}

// An error of 0 lets that call succeed. The expected code is a separate field because
// kFailWithoutCode makes a call fail while the raised error carries 0.
struct OpenFailureCase {
  const char* name;
  DWORD openError;
  DWORD openUrlError;
  DWORD code;
  std::string message;
  // Matchers let a case mix prefixes with exact strings; the full arguments are already checked by
  // the first test.
  std::vector<testing::Matcher<const std::string&>> calls;
  friend void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }
};

class FetchOpenFailures : public FetchScripted,
                          public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(FetchOpenFailures, RaiseWithAnEmptyTextAndCloseWhatWasOpened) {
  Script().openError = GetParam().openError;
  Script().openUrlError = GetParam().openUrlError;
  // Starting with old content shows that the text is cleared even when the very first call fails.
  std::string text = "old";
  const auto error = Fetch(text);
  // This must stop the test on failure, since the lines below dereference the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), GetParam().code);
  EXPECT_EQ(error->Message(), GetParam().message);
  EXPECT_EQ(text, "");
  EXPECT_THAT(Script().calls, testing::ElementsAreArray(GetParam().calls));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, FetchOpenFailures,
    testing::Values(
        OpenFailureCase{
            "SessionThatCannotOpenLeavesNothingToClose",
            ERROR_NOT_ENOUGH_MEMORY,
            0,
            ERROR_NOT_ENOUGH_MEMORY,
            "System Error.  Code: 8.\r\nThere is not enough memory to complete this operation",
            {testing::StartsWith("InternetOpenA")}},
        OpenFailureCase{
            "UrlThatCannotOpenClosesTheSession",
            0,
            ERROR_INTERNET_NAME_NOT_RESOLVED,
            ERROR_INTERNET_NAME_NOT_RESOLVED,
            "System Error.  Code: 12007.\r\nThe server name or address could not be resolved",
            {testing::StartsWith("InternetOpenA"), testing::StartsWith("InternetOpenUrlA"),
             "InternetCloseHandle(session)"}},
        OpenFailureCase{"FailureWithoutACodeSaysACallFailed",
                        0,
                        InternetScript::kFailWithoutCode,
                        0,
                        "A call to an OS function failed",
                        {testing::StartsWith("InternetOpenA"),
                         testing::StartsWith("InternetOpenUrlA"), "InternetCloseHandle(session)"}}),
    CaseName());

TEST_F(FetchScripted, AFailedReadKeepsThePiecesBeforeItAndClosesBoth) {
  Script().reads = {"one..", "two.."};
  // The index counts from zero: reads 0 and 1 deliver their chunks and the third call fails, hence
  // three InternetReadFile entries below.
  Script().failingRead = 2;
  Script().readError = ERROR_INTERNET_CONNECTION_ABORTED;
  std::string text;
  const auto error = Fetch(text);
  ASSERT_TRUE(error);
  // The code is taken before the handles are closed, although closing sets its own.
  EXPECT_EQ(error->ErrorCode(), ERROR_INTERNET_CONNECTION_ABORTED);
  // Both chunks are exactly five bytes long, so they survive whole. Unlike a failed open, a failed
  // read leaves partial text behind.
  EXPECT_EQ(text, "one..two..");
  EXPECT_THAT(
      Script().calls,
      ElementsAre(testing::StartsWith("InternetOpenA"), testing::StartsWith("InternetOpenUrlA"),
                  "InternetReadFile(request, 8097)", "InternetReadFile(request, 8097)",
                  "InternetReadFile(request, 8097)", "InternetCloseHandle(request)",
                  "InternetCloseHandle(session)"));
}

}  // namespace
