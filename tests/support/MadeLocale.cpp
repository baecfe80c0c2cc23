// SPDX-License-Identifier: MIT
#include "tests/support/MadeLocale.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

MadeLocale::MadeLocale(const std::string& source, const std::string& charmap, std::string name)
    : name_(std::move(name)) {
  std::string pattern = std::filesystem::temp_directory_path() / "moonpeek-locale.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  const std::string output = dir_ + "/" + name_;
  // -c writes the locale even when localedef warns, as it does of charsets that are not
  // supersets of ASCII.
  std::vector<std::string> args = {"localedef", "-c", "-i", source, "-f", charmap, output};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) {
    why_ = "localedef is not installed";
    return;
  }
  localedefFound_ = true;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!std::filesystem::exists(output + "/LC_CTYPE")) {
    why_ = "localedef could not make " + name_ + " (are the locales package's sources there?)";
    return;
  }
  locpath_ = std::make_unique<EnvScope>("LOCPATH", dir_.c_str());
  made_ = true;
}

MadeLocale::~MadeLocale() {
  locpath_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

// While LOCPATH is set, glibc's newlocale copies the path list and never frees the copy,
// some 40 bytes a call; the code page opens a locale that way whenever the environment's
// locale changes. The leak is the C library's, not the test's.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }
