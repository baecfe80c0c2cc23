// SPDX-License-Identifier: MIT
#include "platform/win32/FormatMessage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageTable.h"

namespace {

constexpr MessageEntry kSystemMessages[] = {MOONPEEK_SYSTEM_ERRORS(MOONPEEK_MESSAGE_ENTRY)};

std::optional<MessageEntry> FindIn(std::span<const MessageEntry> table, DWORD code) {
  const auto entry = std::find_if(table.begin(), table.end(),
                                  [&](const MessageEntry& e) { return e.code == code; });
  if (entry == table.end()) return std::nullopt;
  return *entry;
}

class Modules {
 public:
  void Add(std::span<const MessageEntry> table) {
    std::lock_guard lock(mutex_);
    const bool known = std::any_of(tables_.begin(), tables_.end(), [&](const auto& t) {
      return t.data() == table.data() && t.size() == table.size();
    });
    if (!known) tables_.push_back(table);
  }

  std::optional<MessageEntry> Find(DWORD code) {
    std::lock_guard lock(mutex_);
    for (const auto& table : tables_) {
      if (auto entry = FindIn(table, code)) return entry;
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::vector<std::span<const MessageEntry>> tables_;
};

Modules& RegisteredModules() {
  static Modules modules;
  return modules;
}

}  // namespace

std::span<const MessageEntry> SystemMessages() { return kSystemMessages; }

void RegisterMessageModule(std::span<const MessageEntry> Table) { RegisteredModules().Add(Table); }

DWORD FormatMessageA(DWORD dwFlags, const void* /*lpSource*/, DWORD dwMessageId,
                     DWORD /*dwLanguageId*/, char* lpBuffer, DWORD nSize, void* /*Arguments*/) {
  constexpr DWORD kSupported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & ~kSupported) != 0 ||
      lpBuffer == nullptr || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<MessageEntry> entry = FindIn(kSystemMessages, dwMessageId);
  if (!entry) entry = RegisteredModules().Find(dwMessageId);
  if (!entry) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The platform's texts end with CR LF; the tables leave it to here.
  DWORD length = 0;
  for (std::string_view part : {entry->text, std::string_view("\r\n")}) {
    const auto n = static_cast<DWORD>(std::min<std::size_t>(part.size(), nSize - 1 - length));
    std::memcpy(lpBuffer + length, part.data(), n);
    length += n;
  }
  lpBuffer[length] = '\0';
  return length;
}
