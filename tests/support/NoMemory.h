// SPDX-License-Identifier: MIT
// Running out of memory on cue: while a NoMemory lives, every operator new of the test
// program fails, as when the process's memory is spent; or only the next few blocks asked
// for on the thread that made it, as when one large block cannot be had. A program that
// links NoMemory.cpp has its operator new and delete replaced by these, on top of malloc
// and free.
#pragma once

class NoMemory {
 public:
  NoMemory();
  // Only the next `Blocks` blocks this thread asks for fail; then memory is back.
  explicit NoMemory(int Blocks);
  ~NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;

  // Memory is back before the scope ends, for the checks of what was made without it.
  void End();
};
