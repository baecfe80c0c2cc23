// SPDX-License-Identifier: MIT
// What every message table must hold: a text for each code, which FormatMessageA gives
// whole, ended by CR LF, and no code twice.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/FormatMessage.h"
#include "platform/win32/MessageTable.h"

inline void ExpectEveryTextFormatted(std::span<const MessageEntry> Table) {
  std::set<DWORD> codes;
  for (const MessageEntry& entry : Table) {
    EXPECT_TRUE(codes.insert(entry.code).second) << entry.name << " has the code of another";
    std::string text(256, 'x');
    text.resize(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               entry.code, 0, text.data(), 256, nullptr));
    ASSERT_GT(text.size(), 4u) << entry.name;
    EXPECT_TRUE(text.ends_with(".\r\n")) << entry.name;
    EXPECT_LT(text.size(), 256u) << entry.name;
    // Its own text, not that of a code of the same value in a table searched first.
    EXPECT_EQ(text, std::string(entry.text) + "\r\n") << entry.name;
  }
}

// The platform's numbers, which users read in error boxes and look up: each constant of
// the table has the number given for its name, and the table has no other constant.
inline void ExpectPlatformNumbers(std::span<const MessageEntry> Table,
                                  const std::map<std::string_view, DWORD>& Numbers) {
  EXPECT_EQ(Table.size(), Numbers.size());
  for (const MessageEntry& entry : Table) {
    const auto number = Numbers.find(entry.name);
    if (number == Numbers.end()) {
      ADD_FAILURE() << entry.name << " is not a constant of the platform's";
    } else {
      EXPECT_EQ(entry.code, number->second) << entry.name;
    }
  }
}
