// SPDX-License-Identifier: MIT
#include "platform/wininet/BodyBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wininet {

BodyBuffer::BodyBuffer(std::size_t maxStaged) : maxStaged_(maxStaged) {
  staged_.reserve(maxStaged_);
}

void BodyBuffer::Begin(char* target, std::size_t size) {
  target_ = target;
  size_ = size;
  left_ = size;
  const std::size_t fromStage = std::min(left_, Staged());
  if (fromStage > 0) {
    std::memcpy(target_, staged_.data() + stagedPos_, fromStage);
    stagedPos_ += fromStage;
    target_ += fromStage;
    left_ -= fromStage;
  }
  if (stagedPos_ == staged_.size()) {
    staged_.clear();
    stagedPos_ = 0;
  }
}

bool BodyBuffer::Fits(std::size_t length) const {
  return length <= left_ || Staged() + (length - left_) <= maxStaged_;
}

bool BodyBuffer::Put(const char* data, std::size_t length) {
  const std::size_t direct = std::min(length, left_);
  if (direct > 0) {
    std::memcpy(target_, data, direct);
    target_ += direct;
    left_ -= direct;
  }
  if (direct == length) return true;
  try {
    staged_.insert(staged_.end(), data + direct, data + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::size_t BodyBuffer::End() {
  const std::size_t placed = size_ - left_;
  target_ = nullptr;
  size_ = 0;
  left_ = 0;
  return placed;
}

}  // namespace wininet
