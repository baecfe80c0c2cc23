#include "platform/win32/FormatMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string Format(DWORD code, DWORD size = 256) {
  std::string buffer(size, 'x');
  const DWORD n = FormatMessageA(kSystem, nullptr, code, 0, buffer.data(), size, nullptr);
  if (n > 0) {
    EXPECT_EQ(buffer[n], '\0');
  }
  return buffer.substr(0, n);
}

TEST(FormatMessageA, EveryCodeOurLayersSetHasATextEndedByCrLf) {
  for (DWORD code : {ERROR_SUCCESS, ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY,
                     ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_MR_MID_NOT_FOUND,
                     ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_INTERNAL_ERROR,
                     ERROR_INTERNET_INVALID_URL, ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                     ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_CANNOT_CONNECT,
                     ERROR_INTERNET_CONNECTION_ABORTED, ERROR_INTERNET_CONNECTION_RESET,
                     ERROR_INTERNET_INVALID_CA, ERROR_HTTP_INVALID_SERVER_RESPONSE,
                     ERROR_HTTP_REDIRECT_FAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR}) {
    const std::string text = Format(code);
    ASSERT_GT(text.size(), 4u) << code;
    EXPECT_TRUE(text.ends_with(".\r\n")) << code;
    EXPECT_LT(text.size(), 256u) << code;
  }
  EXPECT_EQ(Format(ERROR_INTERNET_NAME_NOT_RESOLVED),
            "The server name or address could not be resolved.\r\n");
}

TEST(FormatMessageA, CutsTheTextToTheBuffer) {
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 7), "The ha");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 1), "");
}

TEST(FormatMessageA, UnknownCodeGivesZeroAnd317) {
  SetLastError(0);
  char buffer[64];
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 424242, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(FormatMessageA, RefusesAMissingBufferOrOtherSources) {
  char buffer[64];
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 6, 0, nullptr, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 6, 0, buffer, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 6, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
