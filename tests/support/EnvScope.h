// SPDX-License-Identifier: MIT
// Sets (or, with nullptr, removes) an environment variable for the length of a scope.
#pragma once

#include <optional>
#include <string>

class EnvScope {
 public:
  EnvScope(const char* name, const char* value);
  ~EnvScope();
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// The locale a test runs in, as the environment names it.
class LocaleScope : public EnvScope {
 public:
  explicit LocaleScope(const char* lcAll) : EnvScope("LC_ALL", lcAll) {}
};

// Loopback tests must not be routed through a proxy the machine happens to have set.
class NoProxyScope {
 public:
  NoProxyScope();

 private:
  EnvScope http_{"http_proxy", nullptr}, https_{"https_proxy", nullptr}, all_{"ALL_PROXY", nullptr},
      allLower_{"all_proxy", nullptr};
};
