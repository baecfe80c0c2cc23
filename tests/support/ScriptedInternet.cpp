// SPDX-License-Identifier: MIT
#include "tests/support/ScriptedInternet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/WinInet.h"

namespace {

InternetScript script;
std::size_t nextRead = 0;
char sessionHandle, requestHandle;

std::string Show(const char* text) {
  if (text == nullptr) return "null";
  std::string shown = "'";
  shown += text;
  shown += '\'';
  return shown;
}

// One line of the call log, "Name(arg, arg)". Built by appending: a chain of operator+ on
// std::string makes GCC 12 at -O3 report a -Wrestrict overlap inside libstdc++ that cannot
// happen.
template <typename... Args>
void Record(const char* name, const Args&... args) {
  std::string line = name;
  line += '(';
  const char* separator = "";
  ((line += separator, line += args, separator = ", "), ...);
  line += ')';
  script.calls.push_back(std::move(line));
}

// Which of the two handles the stand-in hands out a call was given.
const char* Name(HINTERNET handle) {
  return handle == &sessionHandle ? "session" : handle == &requestHandle ? "request" : "?";
}

HINTERNET Fail(DWORD code) {
  SetLastError(code == InternetScript::kFailWithoutCode ? 0 : code);
  return nullptr;
}

}  // namespace

InternetScript& Script() { return script; }

void ResetScript() {
  script = InternetScript{};
  nextRead = 0;
  SetLastError(0);
}

HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* lpszProxy,
                        const char* lpszProxyBypass, DWORD dwFlags) {
  // As the client's own does, so its codes come with their texts.
  wininet::RegisterInternetMessages();
  Record("InternetOpenA", Show(lpszAgent), std::to_string(dwAccessType), Show(lpszProxy),
         Show(lpszProxyBypass), std::to_string(dwFlags));
  if (script.openError != 0) return Fail(script.openError);
  return &sessionHandle;
}

HINTERNET InternetOpenUrlA(HINTERNET hInternet, const char* lpszUrl, const char* lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, DWORD dwContext) {
  Record("InternetOpenUrlA", Name(hInternet), Show(lpszUrl), Show(lpszHeaders),
         std::to_string(dwHeadersLength), std::to_string(dwFlags), std::to_string(dwContext));
  if (script.openUrlError != 0) return Fail(script.openUrlError);
  return &requestHandle;
}

BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead) {
  Record("InternetReadFile", Name(hFile), std::to_string(dwNumberOfBytesToRead));
  const std::size_t index = nextRead++;
  if (script.failingRead == index) {
    Fail(script.readError);
    return false;
  }
  const std::string chunk = index < script.reads.size() ? script.reads[index] : "";
  const std::size_t n = std::min<std::size_t>(chunk.size(), dwNumberOfBytesToRead);
  std::memcpy(lpBuffer, chunk.data(), n);
  *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
  return true;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  Record("InternetCloseHandle", Name(hInternet));
  // The result must not matter to the caller, so the stand-in reports a failure.
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}
