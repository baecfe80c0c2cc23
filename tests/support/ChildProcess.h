// Runs a program to its end, as a test's own child: its output collected, its exit awaited by
// its PID, and killed by that PID should it outlive the time it is given.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

ChildResult RunChild(const std::vector<std::string>& Argv, const EnvChanges& Environment = {},
                     std::chrono::milliseconds Timeout = std::chrono::seconds(30));
