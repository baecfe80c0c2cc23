// SPDX-License-Identifier: MIT
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <string>

namespace {

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::u16string wide;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, Decodes) { EXPECT_EQ(Utf8Decode(GetParam().utf8), GetParam().wide); }

INSTANTIATE_TEST_SUITE_P(
    Pieces, Utf8DecodeTest,
    testing::Values(DecodeCase{"Empty", "", u""}, DecodeCase{"Ascii", "abc", u"abc"},
                    DecodeCase{"TwoByteThenAscii",
                               "\xc3\xa9"
                               "abc",
                               u"\u00e9abc"},
                    DecodeCase{"CutTwoByteAtTheEndKeepsTheRest", "abcd\xc3", u"abcd"},
                    DecodeCase{"CutThreeByteAtTheEnd", "abc\xe6\x9c", u"abc"},
                    DecodeCase{"ThreeByte", "\xe6\x9c\x88", u"\u6708"},
                    DecodeCase{"FourByteIsASurrogatePair", "\xf0\x9f\x8c\x95", u"\U0001F315"},
                    DecodeCase{"StrayContinuationFirst",
                               "\xa9"
                               "abcd",
                               u"abcd"},
                    DecodeCase{"BadContinuationRestartsThere",
                               "\xc3"
                               "abcd",
                               u"abcd"},
                    DecodeCase{"OverlongTwoByte",
                               "\xc0\xaf"
                               "a",
                               u"a"},
                    DecodeCase{"OverlongThreeByte",
                               "\xe0\x80\xaf"
                               "a",
                               u"a"},
                    DecodeCase{"EncodedSurrogate",
                               "\xed\xa0\x80"
                               "a",
                               u"a"},
                    DecodeCase{"PastU10FFFF",
                               "\xf4\x90\x80\x80"
                               "a",
                               u"a"},
                    DecodeCase{"InvalidLeadBytes",
                               "\xf8\xff"
                               "a",
                               u"a"},
                    DecodeCase{"HighestCharacter", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
                    DecodeCase{"BadByteBetweenCharacters", "\xc3\xa9\xff\xc3\xa8",
                               u"\u00e9\u00e8"}),
    CaseName());

}  // namespace
