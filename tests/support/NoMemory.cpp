// SPDX-License-Identifier: MIT
#include "tests/support/NoMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> spent{false};
thread_local int failingBlocks = 0;
}  // namespace

NoMemory::NoMemory() { spent = true; }
NoMemory::NoMemory(int Blocks) { failingBlocks = Blocks; }
NoMemory::~NoMemory() { End(); }
void NoMemory::End() {
  spent = false;
  failingBlocks = 0;
}

// The whole family is replaced, not only the plain forms: a sanitizer supplies whichever forms
// are left, and a block its nothrow form made, freed by our delete, is a mismatch to it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (spent) return nullptr;
  if (failingBlocks > 0) {
    --failingBlocks;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size) {
  if (void* block = operator new(size, std::nothrow)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}

void* operator new[](std::size_t size) { return operator new(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
