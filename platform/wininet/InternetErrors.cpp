// SPDX-License-Identifier: MIT
#include "platform/wininet/InternetErrors.h"

namespace wininet {

namespace {
constexpr MessageEntry kInternetMessages[] = {MOONPEEK_INTERNET_ERRORS(MOONPEEK_MESSAGE_ENTRY)};
}  // namespace

std::span<const MessageEntry> InternetMessages() { return kInternetMessages; }

void RegisterInternetMessages() { RegisterMessageModule(kInternetMessages); }

}  // namespace wininet
