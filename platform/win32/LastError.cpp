// SPDX-License-Identifier: MIT
#include "platform/win32/LastError.h"

namespace {
// Per thread, so a failure on one thread never shows up as the cause of another's.
thread_local DWORD lastError = 0;
}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }
