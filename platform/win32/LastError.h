// SPDX-License-Identifier: MIT
// The calling thread's last error code, set by every failing call of our platform layers.
#pragma once

#include "platform/win32/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
