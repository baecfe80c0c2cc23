// SPDX-License-Identifier: MIT
// Message texts by code, as a message module holds them: the base services' own table,
// and the tables other layers register for the codes they set.
#pragma once

#include <span>
#include <string_view>

#include "platform/win32/WinTypes.h"

struct MessageEntry {
  DWORD code;
  std::string_view name;  // the constant's name, for whoever reads a table
  std::string_view text;  // without the CR LF that FormatMessageA adds
};

// Each layer keeps its codes as one list of rows, X(NAME, value, "Text."), and makes both
// its constants and its table from it, so a code cannot exist without a text.
#define MOONPEEK_ERROR_CONSTANT(name, code, text) inline constexpr DWORD name = code;
#define MOONPEEK_MESSAGE_ENTRY(name, code, text) MessageEntry{code, #name, text},

// The base services' own codes and texts.
std::span<const MessageEntry> SystemMessages();

// Adds a module's table to what FORMAT_MESSAGE_FROM_SYSTEM searches, after the system's
// own. The table must live as long as the process; registering it again changes nothing.
// Safe from any thread.
void RegisterMessageModule(std::span<const MessageEntry> Table);
