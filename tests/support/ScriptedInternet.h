// SPDX-License-Identifier: MIT
// A scripted stand-in for the Internet client, linked in its place: each test says what the
// calls return and reads back what they were asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

struct InternetScript {
  // A non-zero code makes that call fail with it; kFailWithoutCode makes it fail and leave
  // the last error at 0.
  static constexpr DWORD kFailWithoutCode = 0xFFFFFFFF;
  DWORD openError = 0;
  DWORD openUrlError = 0;
  std::vector<std::string> reads;          // what each read delivers; after the last, 0 bytes
  std::optional<std::size_t> failingRead;  // this read (0-based) fails with readError
  DWORD readError = 0;

  // What happened, one line per call, e.g. "InternetReadFile(request, 8097)".
  std::vector<std::string> calls;
};

// The script the stand-in follows; reset for every test.
InternetScript& Script();
void ResetScript();
