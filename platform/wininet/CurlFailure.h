// SPDX-License-Identifier: MIT
// The system error code for the result a libcurl transfer ended with.
#pragma once

#include "platform/win32/WinTypes.h"

namespace wininet {

// What the code of a few results depends on: where the transfer stood when it failed.
struct FailureContext {
  bool inHeaders = false;     // connected, and the final response's headers not yet all in
  bool afterHeaders = false;  // the final response's headers are in: the body or its trailer
  // The last error of a socket call that failed; once the final response's headers are in,
  // 0 unless one failed since.
  long osErrno = 0;
  long proxyStatus = 0;         // the proxy's answer to CONNECT; 0 when none was asked
  long certificateVerdict = 0;  // OpenSSL's verdict on the server's certificate (X509_V_*)
  bool bodyChunked = false;     // the final response's body is in the chunked coding
  // The server asked for a client certificate, was given none, and has sent no reply since.
  bool certificateAsked = false;
  // The connection's TLS layer failed (a fatal alert, ours or the server's): below the reply.
  bool tlsFailed = false;
};

// `result` is a CURLcode; kept an int so that callers need not see libcurl.
DWORD FailureFromCurl(int result, const FailureContext& where);

}  // namespace wininet
