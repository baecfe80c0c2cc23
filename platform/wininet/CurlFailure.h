// SPDX-License-Identifier: MIT
// The system error code for the result a libcurl transfer ended with.
#pragma once

#include "platform/win32/WinTypes.h"

namespace wininet {

// What the code of a few results depends on: where the transfer stood when it failed.
struct FailureContext {
  bool inHeaders = false;       // connected, and the final response's headers not yet all in
  bool afterHeaders = false;    // the final response's headers are in: the body or its trailer
  long osErrno = 0;             // the last error of the socket call that failed
  long proxyStatus = 0;         // the proxy's answer to CONNECT; 0 when none was asked
  long certificateVerdict = 0;  // OpenSSL's verdict on the server's certificate (X509_V_*)
  bool framingUnread = false;   // libcurl could not read the body's chunked framing
};

// `result` is a CURLcode; kept an int so that callers need not see libcurl.
DWORD FailureFromCurl(int result, const FailureContext& where);

}  // namespace wininet
