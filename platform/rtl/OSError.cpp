// SPDX-License-Identifier: MIT
#include "platform/rtl/OSError.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/rtl/Exception.h"
#include "platform/win32/FormatMessage.h"
#include "platform/win32/LastError.h"

namespace {

// Room for a message made while memory is left. When building an error's message fails for
// want of memory, as it does when memory ran out and that is the error, its first line is
// written into this room without allocating, so the code still reaches the user. The error
// takes the room with it; the next raise makes it again.
constexpr std::size_t kReserveSize = 64;  // the longest first line, with room to spare

std::string MadeReserve() {
  std::string reserve;
  reserve.reserve(kReserveSize);
  return reserve;
}

std::mutex reserveMutex;
std::string reserve = MadeReserve();

void RefillReserve() noexcept {
  std::lock_guard lock(reserveMutex);
  try {
    if (reserve.capacity() < kReserveSize) reserve.reserve(kReserveSize);
  } catch (const std::bad_alloc&) {
    // Made by a later raise, when memory is back.
  }
}

// `text` in the reserve, or nothing when another error holds it: moving and assigning within
// its capacity allocate nothing.
std::string FromReserve(const char* text, std::size_t length) noexcept {
  std::lock_guard lock(reserveMutex);
  std::string message = std::move(reserve);
  reserve = std::string();
  if (length <= message.capacity()) message.assign(text, length);
  return message;
}

}  // namespace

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
  constexpr char kNoCode[] = "A call to an OS function failed";
  RefillReserve();
  // The code is printed as the platform's %d prints it: as a signed 32-bit number.
  const auto shown = static_cast<std::int32_t>(LastError);
  std::string message;
  try {
    message = LastError == 0 ? std::string(kNoCode)
                             : "System Error.  Code: " + std::to_string(shown) + ".\r\n" +
                                   SysErrorMessage(LastError);
  } catch (const std::bad_alloc&) {
    char line[kReserveSize];
    const int length =
        LastError == 0 ? std::snprintf(line, sizeof line, "%s", kNoCode)
                       : std::snprintf(line, sizeof line, "System Error.  Code: %d.\r\n", shown);
    message = FromReserve(line, static_cast<std::size_t>(length));
  }
  throw EOSError(std::move(message), LastError);
}
