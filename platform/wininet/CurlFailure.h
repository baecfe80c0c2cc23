// The system error code for the result a libcurl transfer ended with.
#pragma once

#include "platform/win32/WinTypes.h"

namespace wininet {

// What the code of a few results depends on: where the transfer stood when it failed.
struct FailureContext {
  bool inHeaders = false;     // connected, and the final response's headers not yet all in
  bool afterHeaders = false;  // the final response's headers are in: the body or its trailer
  bool redirecting = false;   // the last complete header block was a redirect
  long osErrno = 0;           // the last error of the socket call that failed
};

// `result` is a CURLcode; kept an int so that callers need not see libcurl.
DWORD FailureFromCurl(int result, const FailureContext& where);

}  // namespace wininet
