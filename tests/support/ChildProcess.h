// SPDX-License-Identifier: MIT
// Runs a program to its end, as a test's own child: its output collected, its exit awaited by
// its PID, and killed by that PID should it outlive the time it is given.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct ChildResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
  std::string out;
  std::string err;
};

// Environment: the test's own, with each entry set to its value or, when it holds no value,
// removed.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The wait ends when the child does; the default limit, half of a test's own, is for one that
// hangs, never for one a busy machine makes slow.
ChildResult RunChild(const std::vector<std::string>& Argv, const EnvChanges& Environment = {},
                     std::chrono::milliseconds Timeout = std::chrono::seconds(60));

// A program that runs beside the test, in `Folder`, until the object ends: then it is
// stopped by its PID and awaited. Its standard error is dropped.
class BackgroundChild {
 public:
  BackgroundChild(const std::vector<std::string>& Argv, const std::string& Folder);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads its standard output up to a line that starts with `Prefix`, and returns that line
  // without its line end; empty when the output ends or the time is up first.
  std::string WaitForLine(std::string_view Prefix, std::chrono::milliseconds Timeout);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};
