// SPDX-License-Identifier: MIT
// A scope guard: runs a clean-up when the scope it guards is left, by return or by exception.
#pragma once

#include <utility>

template <typename F>
class [[nodiscard]] Finally {
 public:
  explicit Finally(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~Finally() { cleanUp_(); }

  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F cleanUp_;
};
