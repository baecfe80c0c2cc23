// The Internet client's message module: registered by the first session, found by the
// base services' lookup like their own texts.
#include "platform/wininet/InternetErrors.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/FormatMessage.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/MessageTableCheck.h"

namespace {

TEST(InternetErrors, EveryCodeHasATextOnceASessionHasOpened) {
  HINTERNET session = InternetOpenA("Agent/1", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  InternetCloseHandle(session);
  ExpectEveryTextFormatted(wininet::InternetMessages());

  char buffer[256];
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_INTERNET_NAME_NOT_RESOLVED, 0, buffer, sizeof buffer, nullptr);
  EXPECT_EQ(std::string(buffer, n), "The server name or address could not be resolved.\r\n");
}

}  // namespace
