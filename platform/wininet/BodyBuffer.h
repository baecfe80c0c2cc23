// SPDX-License-Identifier: MIT
// Where a response body goes: straight into the caller's buffer for the read in progress,
// and what libcurl delivers beyond it into a bounded stage that the next read takes first.
#pragma once

#include <cstddef>
#include <vector>

namespace wininet {

class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t maxStaged);

  // A read starts into `target`; what is staged goes there first.
  void Begin(char* target, std::size_t size);
  // Whether a delivery of `length` bytes can be taken now without going over the stage's
  // bound; when not, the delivery must wait until a read has taken some.
  bool Fits(std::size_t length) const;
  // Takes a delivery that fits. False when the stage cannot grow (out of memory).
  bool Put(const char* data, std::size_t length);
  // The read ends; how many bytes it placed.
  std::size_t End();

  bool TargetFull() const { return left_ == 0; }
  std::size_t Staged() const { return staged_.size() - stagedPos_; }

 private:
  std::size_t maxStaged_;
  char* target_ = nullptr;
  std::size_t size_ = 0;
  std::size_t left_ = 0;
  std::vector<char> staged_;  // read from stagedPos_ on
  std::size_t stagedPos_ = 0;
};

}  // namespace wininet
