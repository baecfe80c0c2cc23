// SPDX-License-Identifier: MIT
#include "platform/win32/FormatMessage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageTable.h"
#include "platform/win32/MessageTranslations.h"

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

// Callers ask for the default choice with 0, and as often with the neutral language's user or
// system default (MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) and SUBLANG_SYS_DEFAULT): here the
// user's and the system's default are both the environment's. A named language is one we keep
// no table of but the English.
bool IsDefaultChoice(DWORD languageId) {
  return languageId == 0 || languageId == 0x0400 || languageId == 0x0800;
}

// The text in the user's language when one of the catalogs has it, in the ANSI code page as
// every text a caller gets; nothing for the table's English. A translation that cannot be
// had for want of memory gives the English too, and leaves the last error as it was: the
// call still succeeds, and a text the user can read beats none. So the English path
// allocates nothing, and an error about memory running out still finds its text.
std::optional<std::string> TranslatedAnsi(const MessageEntry& entry, DWORD languageId) noexcept {
  if (!IsDefaultChoice(languageId)) return std::nullopt;
  const DWORD lastError = GetLastError();
  try {
    const std::optional<std::string> translation = TranslatedMessage(entry.text);
    if (!translation) return std::nullopt;
    const auto length = static_cast<int>(translation->size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, translation->data(), length, nullptr, 0);
    if (needed > 0) {
      std::u16string wide(static_cast<std::size_t>(needed), u'\0');
      std::string ansi;
      if (MultiByteToWideChar(CP_UTF8, 0, translation->data(), length, wide.data(), needed) ==
              needed &&
          WideToAnsi(wide, ansi)) {
        return ansi;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  SetLastError(lastError);
  return std::nullopt;
}

}  // namespace

std::span<const MessageEntry> SystemMessages() { return kSystemMessages; }

void RegisterMessageModule(std::span<const MessageEntry> Table) { RegisteredModules().Add(Table); }

DWORD FormatMessageA(DWORD dwFlags, const void* /*lpSource*/, DWORD dwMessageId, DWORD dwLanguageId,
                     char* lpBuffer, DWORD nSize, void* /*Arguments*/) {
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
  const std::optional<std::string> translated = TranslatedAnsi(*entry, dwLanguageId);
  const std::string_view text = translated ? std::string_view(*translated) : entry->text;
  // A text cut to the buffer ends in a whole character of the code page it is in: the
  // bytes of half a character would show as one that is not there. The platform's texts end
  // with CR LF, which the tables leave to here, and which follows only a text that is whole.
  const std::size_t room = nSize - 1;
  DWORD length = static_cast<DWORD>(AnsiCharacterBoundary(text, room));
  std::memcpy(lpBuffer, text.data(), length);
  if (length == text.size()) {
    const std::string_view lineEnd = std::string_view("\r\n").substr(0, room - length);
    std::memcpy(lpBuffer + length, lineEnd.data(), lineEnd.size());
    length += static_cast<DWORD>(lineEnd.size());
  }
  lpBuffer[length] = '\0';
  return length;
}
