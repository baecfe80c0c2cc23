// SPDX-License-Identifier: MIT
// The run time's exceptions: Exception carries a message, EOSError an operating-system error.
#pragma once

#include <exception>
#include <string>

#include "platform/win32/WinTypes.h"

class Exception : public std::exception {
 public:
  explicit Exception(std::string Msg) : Message_(std::move(Msg)) {}

  const std::string& Message() const noexcept { return Message_; }
  const char* what() const noexcept override { return Message_.c_str(); }

 private:
  std::string Message_;
};

class EOSError : public Exception {
 public:
  EOSError(std::string Msg, DWORD Code) : Exception(std::move(Msg)), ErrorCode_(Code) {}

  DWORD ErrorCode() const noexcept { return ErrorCode_; }

 private:
  DWORD ErrorCode_;
};
