// SPDX-License-Identifier: MIT
// One GET request whose body is pulled by the caller, in pieces of the caller's size.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "platform/wininet/Session.h"

namespace wininet {

struct Timeouts {
  std::chrono::milliseconds connect{60'000};
  std::chrono::milliseconds receive{30'000};  // the longest wait without a byte
};

class Transfer {
 public:
  Transfer(std::shared_ptr<Session> session, std::string url, std::vector<std::string> headers,
           Timeouts timeouts);
  ~Transfer();  // hands the cookies it received back to its session
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Each returns 0, or the system error code of the failure.
  DWORD Open();  // until the final response's headers are in
  DWORD Read(char* buffer, DWORD toRead, DWORD& read);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wininet
