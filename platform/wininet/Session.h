// SPDX-License-Identifier: MIT
// What an Internet session holds for its requests: who it says it is, how it reaches the
// network, and the cookies its requests have received.
#pragma once

#include <string>
#include <vector>

namespace wininet {

struct Session {
  std::string agent;
  bool direct = false;  // true: no proxy, whatever the system's configuration says
  // Cookies in the Netscape cookie-file line format, kept in memory only: the program
  // keeps no files, and the cookies die with the session.
  std::vector<std::string> cookies;
};

}  // namespace wininet
