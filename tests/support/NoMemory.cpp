#include "tests/support/NoMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> spent{false};
}  // namespace

NoMemory::NoMemory() { spent = true; }
NoMemory::~NoMemory() { End(); }
void NoMemory::End() { spent = false; }

void* operator new(std::size_t size) {
  if (!spent) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
