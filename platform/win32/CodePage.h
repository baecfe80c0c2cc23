// SPDX-License-Identifier: MIT
// Conversion between 8-bit code pages and UTF-16: the ANSI code page is the character set of
// the locale the environment names (LC_ALL, LC_CTYPE, LANG), as a process would get from
// setlocale(LC_ALL, "") whether or not it called it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// Both follow the platform's contract: a length of -1 means "NUL-terminated, terminator
// included"; an output size of 0 asks for the size needed. They return the number of units
// written (or needed), or 0 with the last error set: 87 for a bad argument, an unsupported
// code page or flags, 122 when the output is too small. dwFlags must be 0.
//
// Bytes that are not valid in the code page become U+FFFD; characters the code page cannot
// hold become lpDefaultChar's first byte, or "?" when it is null, and set *lpUsedDefaultChar.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        char16_t* lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const char16_t* lpWideCharStr,
                        int cchWideChar, char* lpMultiByteStr, int cbMultiByte,
                        const char* lpDefaultChar, BOOL* lpUsedDefaultChar);

// Whole texts through the two calls above, for code that hands text to the toolkit. False,
// with the output empty and the last error set, when the text cannot be converted (it does
// not fit in an int, or memory ran out): a caption shown empty would hide the failure.
bool AnsiToWide(std::string_view Text, std::u16string& Wide);
bool WideToAnsi(std::u16string_view Text, std::string& Ansi);

// The length of the longest start of `Text`, at most `Most` bytes long, that ends between two
// characters of the ANSI code page, so that a text cut there ends in a whole character. A
// byte that is not valid in the code page counts as a character of its own, as it becomes
// one U+FFFD when widened.
std::size_t AnsiCharacterBoundary(std::string_view Text, std::size_t Most);

// The last character of `Text`, read in the ANSI code page from its start (in some code
// pages a character's last byte looks like one of ASCII's), as a code point: U+FFFD when
// its last bytes are not a character of the code page, 0 for an empty text. Throws
// std::bad_alloc when memory runs out.
char32_t AnsiLastCharacter(std::string_view Text);

// The iconv name of the ANSI code page for the current environment ("ANSI_X3.4-1968" in the
// C locale, "UTF-8" in a UTF-8 one). A locale whose character set iconv cannot convert
// gets ASCII, as a locale that is not installed does.
const char* AnsiCodePageName();
