// SPDX-License-Identifier: MIT
// The Internet client: sessions, and HTTP(S) requests whose bodies are read like a file.
#pragma once

#include "platform/win32/WinTypes.h"

// An opaque handle to a session or a request; null means the call failed and the last
// error says why.
using HINTERNET = void*;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

// Opens a session whose requests announce lpszAgent as their user agent. PRECONFIG takes
// the proxy from the system's configuration, on Linux the http_proxy, https_proxy and
// no_proxy variables; DIRECT uses none. Certificates are checked against the system's
// authorities, or those the SSL_CERT_FILE and SSL_CERT_DIR variables name. lpszProxy,
// lpszProxyBypass and dwFlags are unused. Any other access type fails with 87.
HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* lpszProxy,
                        const char* lpszProxyBypass, DWORD dwFlags);

// Sends one GET for an http or https URL, following up to ten redirects to http or https,
// and returns once the final response's headers are in, whatever its status. lpszHeaders
// holds extra request header lines separated by CR LF (dwHeadersLength -1: NUL-terminated).
// The flags steer a cache this client does not have, and are unused, as is dwContext.
HINTERNET InternetOpenUrlA(HINTERNET hInternet, const char* lpszUrl, const char* lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, DWORD dwContext);

// Reads the next body bytes into lpBuffer. It fills all dwNumberOfBytesToRead bytes unless
// the body ends first, so a body always splits into the same reads; true with 0 bytes read
// means the body is complete. A body cut short delivers what did arrive, then fails.
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead);

// Closes a request, or a session with every request still open under it. An unknown or
// already closed handle fails with 6.
BOOL InternetCloseHandle(HINTERNET hInternet);
