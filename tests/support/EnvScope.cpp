// SPDX-License-Identifier: MIT
#include "tests/support/EnvScope.h"

#include <cstdlib>

EnvScope::EnvScope(const char* name, const char* value) : name_(name) {
  if (const char* current = std::getenv(name)) saved_ = current;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

EnvScope::~EnvScope() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

NoProxyScope::NoProxyScope() = default;
