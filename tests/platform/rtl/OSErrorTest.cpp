// SPDX-License-Identifier: MIT
#include "platform/rtl/OSError.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/wininet/InternetErrors.h"
#include "tests/support/NoMemory.h"

namespace {

EOSError Raised(DWORD code) {
  SetLastError(code);
  try {
    RaiseLastOSError();
  } catch (const EOSError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return EOSError("", 0);
}

TEST(RaiseLastOSError, CarriesTheCodeAndTheSystemText) {
  wininet::RegisterInternetMessages();  // the text of this code is the Internet client's
  const EOSError e = Raised(ERROR_INTERNET_NAME_NOT_RESOLVED);
  EXPECT_EQ(e.ErrorCode(), ERROR_INTERNET_NAME_NOT_RESOLVED);
  EXPECT_EQ(e.Message(),
            "System Error.  Code: 12007.\r\nThe server name or address could not be resolved");
  EXPECT_STREQ(e.what(), e.Message().c_str());
}

TEST(RaiseLastOSError, CodeZeroSaysACallFailed) {
  const EOSError e = Raised(0);
  EXPECT_EQ(e.ErrorCode(), 0u);
  EXPECT_EQ(e.Message(), "A call to an OS function failed");
}

TEST(RaiseLastOSError, CodeWithoutTextKeepsTheFirstLine) {
  EXPECT_EQ(Raised(99999).Message(), "System Error.  Code: 99999.\r\n");
  // Printed as a signed 32-bit number, as the platform's %d prints it.
  EXPECT_EQ(Raised(0x80004005).Message(), "System Error.  Code: -2147467259.\r\n");
}

// Raised while no memory is left; the code and the message, read once memory is back.
std::pair<DWORD, std::string> RaisedWithNoMemory(DWORD code) {
  SetLastError(code);
  NoMemory noMemory;
  try {
    RaiseLastOSError();
  } catch (const EOSError& e) {
    noMemory.End();
    return {e.ErrorCode(), e.Message()};
  } catch (...) {
    noMemory.End();
    ADD_FAILURE() << "not an EOSError";
  }
  return {};
}

TEST(RaiseLastOSError, TheCodeGetsThroughWithNoMemoryLeft) {
  using Report = std::pair<DWORD, std::string>;
  EXPECT_EQ(RaisedWithNoMemory(ERROR_NOT_ENOUGH_MEMORY),
            Report(ERROR_NOT_ENOUGH_MEMORY, "System Error.  Code: 8.\r\n"));
  // Memory is back for this one, and the room for the next is made again.
  EXPECT_EQ(Raised(ERROR_INVALID_HANDLE).Message(),
            "System Error.  Code: 6.\r\nThe handle is not valid");
  EXPECT_EQ(RaisedWithNoMemory(0), Report(0, "A call to an OS function failed"));
  EXPECT_EQ(Raised(ERROR_INVALID_HANDLE).ErrorCode(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RaisedWithNoMemory(0x80004005),
            Report(0x80004005, "System Error.  Code: -2147467259.\r\n"));
}

TEST(SysErrorMessage, DropsTrailingPeriodsAndLineBreaks) {
  EXPECT_EQ(SysErrorMessage(ERROR_INVALID_HANDLE), "The handle is not valid");
  EXPECT_EQ(SysErrorMessage(424242), "");
}

}  // namespace
