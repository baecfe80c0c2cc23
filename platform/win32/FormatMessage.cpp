#include "platform/win32/FormatMessage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"

namespace {

struct MessageEntry {
  DWORD code;
  std::string_view text;
};

// Every code that one of our layers can set has a text here; callers show these to users,
// so they say what went wrong in plain words.
constexpr MessageEntry kMessageTable[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete this operation.\r\n"},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer given is too small for the result.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, "The message table holds no text for this message number.\r\n"},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out.\r\n"},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the Internet client.\r\n"},
    {ERROR_INTERNET_INVALID_URL, "The URL is not valid.\r\n"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME,
     "The URL names a scheme that is not recognized or not supported.\r\n"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved.\r\n"},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be made.\r\n"},
    {ERROR_INTERNET_CONNECTION_ABORTED,
     "The connection with the server was ended before the transfer was complete.\r\n"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset.\r\n"},
    {ERROR_INTERNET_INVALID_CA,
     "The server's certificate could not be verified against a trusted authority.\r\n"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE,
     "The server returned a response that is not valid or not understood.\r\n"},
    {ERROR_HTTP_REDIRECT_FAILED, "The redirection requested by the server failed.\r\n"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
     "A secure connection with the server could not be established.\r\n"},
};

}  // namespace

DWORD FormatMessageA(DWORD dwFlags, const void* /*lpSource*/, DWORD dwMessageId,
                     DWORD /*dwLanguageId*/, char* lpBuffer, DWORD nSize, void* /*Arguments*/) {
  constexpr DWORD kSupported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & ~kSupported) != 0 ||
      lpBuffer == nullptr || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* entry = std::find_if(std::begin(kMessageTable), std::end(kMessageTable),
                                   [&](const MessageEntry& e) { return e.code == dwMessageId; });
  if (entry == std::end(kMessageTable)) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const auto length = static_cast<DWORD>(std::min<std::size_t>(entry->text.size(), nSize - 1));
  std::memcpy(lpBuffer, entry->text.data(), length);
  lpBuffer[length] = '\0';
  return length;
}
