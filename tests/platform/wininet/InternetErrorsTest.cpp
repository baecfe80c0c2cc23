// SPDX-License-Identifier: MIT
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

TEST(InternetErrors, CodesHaveThePlatformsNumbers) {
  ExpectPlatformNumbers(wininet::InternetMessages(),
                        {{"ERROR_INTERNET_TIMEOUT", 12002},
                         {"ERROR_INTERNET_INTERNAL_ERROR", 12004},
                         {"ERROR_INTERNET_INVALID_URL", 12005},
                         {"ERROR_INTERNET_UNRECOGNIZED_SCHEME", 12006},
                         {"ERROR_INTERNET_NAME_NOT_RESOLVED", 12007},
                         {"ERROR_INTERNET_CANNOT_CONNECT", 12029},
                         {"ERROR_INTERNET_CONNECTION_ABORTED", 12030},
                         {"ERROR_INTERNET_CONNECTION_RESET", 12031},
                         {"ERROR_INTERNET_INVALID_PROXY_REQUEST", 12033},
                         {"ERROR_INTERNET_SEC_CERT_DATE_INVALID", 12037},
                         {"ERROR_INTERNET_SEC_CERT_CN_INVALID", 12038},
                         {"ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED", 12044},
                         {"ERROR_INTERNET_INVALID_CA", 12045},
                         {"ERROR_HTTP_INVALID_SERVER_RESPONSE", 12152},
                         {"ERROR_HTTP_REDIRECT_FAILED", 12156},
                         {"ERROR_INTERNET_SECURITY_CHANNEL_ERROR", 12157}});
}

}  // namespace
