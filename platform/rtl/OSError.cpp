#include "platform/rtl/OSError.h"

#include <cstdint>

#include "platform/rtl/Exception.h"
#include "platform/win32/FormatMessage.h"
#include "platform/win32/LastError.h"

std::string SysErrorMessage(DWORD Code) {
  char buffer[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                Code, 0, buffer, sizeof buffer, nullptr);
  // Compared as unsigned bytes: letters of the code page above 0x7F must stay.
  while (length > 0) {
    const auto last = static_cast<unsigned char>(buffer[length - 1]);
    if (last > ' ' && last != '.') break;
    --length;
  }
  return std::string(buffer, length);
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD LastError) {
  if (LastError == 0) throw EOSError("A call to an OS function failed", 0);
  // The code is printed as the platform's %d prints it: as a signed 32-bit number.
  throw EOSError("System Error.  Code: " + std::to_string(static_cast<std::int32_t>(LastError)) +
                     ".\r\n" + SysErrorMessage(LastError),
                 LastError);
}
