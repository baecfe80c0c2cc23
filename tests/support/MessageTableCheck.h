// What every message table must hold: a text for each code, which FormatMessageA gives
// whole, ended by CR LF, and no code twice.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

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
