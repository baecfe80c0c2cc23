// SPDX-License-Identifier: MIT
// Which locale the environment names for one category: the one rule the code set and the
// message languages both read it by.
#pragma once

#include <string>

// The locale name setlocale(Category, "") takes: LC_ALL, then the category's own variable
// (LC_CTYPE for LC_CTYPE, LC_MESSAGES for LC_MESSAGES, and so on for POSIX's six), then LANG,
// the first that is set and not empty; "C", glibc's default, when none is. Only the name:
// whether that locale is installed is the caller's question. Read afresh on each call.
std::string EnvironmentLocaleName(int Category);
