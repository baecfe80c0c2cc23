// SPDX-License-Identifier: MIT
// A modal message box, the one base service that needs the window toolkit.
#pragma once

#include "platform/win32/WinTypes.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONSTOP = 0x00000010;
inline constexpr int IDOK = 1;

// Shows lpText under lpCaption, both in the ANSI code page, with CR LF as a line break,
// and returns the button pressed once the user closes it. hWnd is the owner window (the
// toolkit's widget, as a control's Handle gives it) or null. Supports MB_OK with or
// without MB_ICONSTOP. Ctrl+C copies the box as plain text, as the platform's boxes do.
// Returns 0, with the last error set, when the text cannot be converted to be shown.
int MessageBoxA(void* hWnd, const char* lpText, const char* lpCaption, UINT uType);
