// SPDX-License-Identifier: MIT
// Message texts for system error codes, looked up in the base services' own message table
// and in the modules other layers register (MessageTable.h).
#pragma once

#include "platform/win32/WinTypes.h"

inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// With dwLanguageId 0, "the default choice of language", the text is in the first of the
// user's languages (UserLanguages.h) the program has a catalog of, converted to the ANSI code
// page ('?' for what it cannot hold), and in English otherwise. 0x0400 and 0x0800, the neutral
// language's user and system default, are the same choice; any other language id gives the
// English.
//
// Only FORMAT_MESSAGE_FROM_SYSTEM is supported, with or without IGNORE_INSERTS (no text of
// ours has inserts); lpSource and Arguments are unused. The text, ended by CR LF as the
// platform's are, is cut to nSize - 1 bytes, and NUL-terminated: a text that does not fit is
// cut after its last whole character in the ANSI code page, without the CR LF. Returns the number
// of bytes stored, without the NUL, or 0 with the last error set: 317 for a code with no text, 87
// for a bad buffer or unsupported flags.
DWORD FormatMessageA(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     char* lpBuffer, DWORD nSize, void* Arguments);
