// SPDX-License-Identifier: MIT
// Running out of memory on cue: while a NoMemory lives, every operator new of the test
// program fails, as when the process's memory is spent. A program that links NoMemory.cpp
// has its operator new and delete replaced by these, on top of malloc and free.
#pragma once

class NoMemory {
 public:
  NoMemory();
  ~NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;

  // Memory is back before the scope ends, for the checks of what was made without it.
  void End();
};
