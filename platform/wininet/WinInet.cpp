// SPDX-License-Identifier: MIT
#include "platform/wininet/WinInet.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/InternetTesting.h"
#include "platform/wininet/Session.h"
#include "platform/wininet/Transfer.h"

namespace {

using wininet::Session;
using wininet::Transfer;

struct Entry {
  std::shared_ptr<Session> session;    // set for a session handle
  std::shared_ptr<Transfer> transfer;  // set for a request handle
  std::uintptr_t parent = 0;           // a request's session
};

// Handles are numbers, never pointers, and never reused: a stale or made-up handle finds
// nothing in the table and is refused instead of being followed into freed memory.
class HandleTable {
 public:
  std::uintptr_t Add(Entry entry) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t id = next_++;
    entries_.emplace(id, std::move(entry));
    return id;
  }

  // A copy, so the object outlives a close from elsewhere while a call still uses it.
  bool Find(HINTERNET handle, Entry& entry) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == entries_.end()) return false;
    entry = it->second;
    return true;
  }

  // Removes the handle and, for a session, its requests. They are destroyed once the lock
  // is dropped, so ending a transfer's connection does not hold up calls on other handles;
  // each transfer holds its own session, so their order does not matter.
  bool Remove(HINTERNET handle) {
    std::vector<Entry> removed;
    {
      std::lock_guard lock(mutex_);
      const auto id = reinterpret_cast<std::uintptr_t>(handle);
      auto it = entries_.find(id);
      if (it == entries_.end()) return false;
      for (auto child = entries_.begin(); child != entries_.end();) {
        if (child->second.parent == id) {
          removed.push_back(std::move(child->second));
          child = entries_.erase(child);
        } else {
          ++child;
        }
      }
      removed.push_back(std::move(it->second));
      entries_.erase(it);
    }
    return true;
  }

  std::size_t Size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::map<std::uintptr_t, Entry> entries_;
  std::uintptr_t next_ = 0x1000;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

std::mutex timeoutsMutex;
wininet::Timeouts timeouts;

wininet::Timeouts CurrentTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  return timeouts;
}

HINTERNET AsHandle(std::uintptr_t id) { return reinterpret_cast<HINTERNET>(id); }

std::vector<std::string> SplitHeaderLines(const char* headers, DWORD length) {
  std::vector<std::string> lines;
  if (headers == nullptr) return lines;
  const std::string_view all = length == static_cast<DWORD>(-1) ? std::string_view(headers)
                                                                : std::string_view(headers, length);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    if (end > start) lines.emplace_back(all.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* /*lpszProxy*/,
                        const char* /*lpszProxyBypass*/, DWORD /*dwFlags*/) {
  if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    wininet::RegisterInternetMessages();
    auto session = std::make_shared<Session>();
    session->agent = lpszAgent != nullptr ? lpszAgent : "";
    session->direct = dwAccessType == INTERNET_OPEN_TYPE_DIRECT;
    return AsHandle(Handles().Add(Entry{std::move(session), nullptr, 0}));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HINTERNET InternetOpenUrlA(HINTERNET hInternet, const char* lpszUrl, const char* lpszHeaders,
                           DWORD dwHeadersLength, DWORD /*dwFlags*/, DWORD /*dwContext*/) {
  Entry owner;
  if (!Handles().Find(hInternet, owner) || !owner.session || owner.transfer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (lpszUrl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto transfer = std::make_shared<Transfer>(
        owner.session, lpszUrl, SplitHeaderLines(lpszHeaders, dwHeadersLength), CurrentTimeouts());
    if (const DWORD error = transfer->Open()) {
      transfer.reset();
      SetLastError(error);
      return nullptr;
    }
    return AsHandle(Handles().Add(
        Entry{nullptr, std::move(transfer), reinterpret_cast<std::uintptr_t>(hInternet)}));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead) {
  Entry request;
  if (!Handles().Find(hFile, request) || !request.transfer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *lpdwNumberOfBytesRead = 0;
  DWORD read = 0;
  if (const DWORD error =
          request.transfer->Read(static_cast<char*>(lpBuffer), dwNumberOfBytesToRead, read)) {
    SetLastError(error);
    return false;
  }
  *lpdwNumberOfBytesRead = read;
  return true;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  if (!Handles().Remove(hInternet)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

namespace wininet_testing {

void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
  std::lock_guard lock(timeoutsMutex);
  timeouts.connect = connect;
  timeouts.receive = receive;
}

void RestoreDefaultTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  timeouts = wininet::Timeouts{};
}

std::size_t OpenHandleCount() { return Handles().Size(); }

}  // namespace wininet_testing
