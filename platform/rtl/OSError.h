// SPDX-License-Identifier: MIT
// Turning a failed operating-system call into an EOSError, and an error code into its text.
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

// Raises EOSError for the thread's last error code. Call it right after the failing call:
// anything in between may overwrite the code.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(DWORD LastError);

// The system's text for Code, without its trailing line break and periods; empty when the
// system has none.
std::string SysErrorMessage(DWORD Code);
