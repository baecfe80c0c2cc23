// SPDX-License-Identifier: MIT
#include "platform/win32/FormatMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageTable.h"
#include "tests/support/MessageTableCheck.h"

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

TEST(FormatMessageA, EveryCodeOfTheBaseServicesHasATextEndedByCrLf) {
  ExpectEveryTextFormatted(SystemMessages());
}

TEST(FormatMessageA, TheBaseServicesCodesHaveThePlatformsNumbers) {
  ExpectPlatformNumbers(SystemMessages(), {{"ERROR_SUCCESS", 0},
                                           {"ERROR_INVALID_HANDLE", 6},
                                           {"ERROR_NOT_ENOUGH_MEMORY", 8},
                                           {"ERROR_INVALID_PARAMETER", 87},
                                           {"ERROR_INSUFFICIENT_BUFFER", 122},
                                           {"ERROR_MR_MID_NOT_FOUND", 317}});
}

TEST(FormatMessageA, ARegisteredModuleIsSearchedAfterTheSystemTable) {
  static constexpr MessageEntry kModule[] = {
      {0x20000001, "TEST_MODULE_CODE", "A text of the tests' own module."},
      {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "Not the system's text."},
  };
  EXPECT_EQ(Format(0x20000001), "");
  RegisterMessageModule(kModule);
  RegisterMessageModule(kModule);
  EXPECT_EQ(Format(0x20000001), "A text of the tests' own module.\r\n");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE), "The handle is not valid.\r\n");
}

TEST(FormatMessageA, CutsTheTextToTheBuffer) {
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 7), "The ha");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 1), "");
}

TEST(FormatMessageA, CutsBetweenTheTextAndItsLineEnd) {
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 26), "The handle is not valid.\r");
  EXPECT_EQ(Format(ERROR_INVALID_HANDLE, 25), "The handle is not valid.");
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
