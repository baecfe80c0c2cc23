// SPDX-License-Identifier: MIT
#include "tests/support/MadeLocale.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {

// Runs localedef; false when it cannot be started.
bool RunLocaledef(const std::string& source, const std::string& charmap,
                  const std::string& output) {
  // -c writes the locale even when localedef warns, as it does of charsets that are not
  // supersets of ASCII.
  std::vector<std::string> args = {"localedef", "-c", "-i", source, "-f", charmap, output};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

}  // namespace

MadeLocale::MadeLocale(const std::string& source, const std::string& charmap, std::string name)
    : name_(std::move(name)) {
  namespace fs = std::filesystem;
  // A locale takes localedef a second or two of processor time, and every test runs in a
  // process of its own; so where the build names a folder for them, each locale is made once
  // and kept there for every later test and run. It is made aside and renamed into place,
  // so a test running beside the one making it sees it whole or not at all.
  const char* cache = std::getenv("MOONPEEK_TEST_LOCALES");
  const bool cached = cache != nullptr && *cache != '\0';
  std::error_code error;
  fs::path base = fs::temp_directory_path();
  std::string kept;
  if (cached) {
    base = cache;
    fs::create_directories(base, error);
    kept = base / (source + "+" + charmap + "+" + name_);
    if (fs::exists(fs::path(kept) / name_ / "LC_CTYPE")) {
      localedefFound_ = true;
      Use(kept);
      return;
    }
  }
  std::string pattern = base / "moonpeek-locale.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  const std::string output = dir_ + "/" + name_;
  if (!RunLocaledef(source, charmap, output)) {
    why_ = "localedef is not installed";
    return;
  }
  localedefFound_ = true;
  if (!fs::exists(output + "/LC_CTYPE")) {
    why_ = "localedef could not make " + name_ + " (are the locales package's sources there?)";
    return;
  }
  if (cached) {
    // Another test may have put the same locale in place meanwhile: then that one is used,
    // and this copy goes.
    fs::rename(dir_, kept, error);
    if (!error || fs::exists(fs::path(kept) / name_ / "LC_CTYPE")) {
      if (!error) dir_.clear();
      Use(kept);
      return;
    }
  }
  Use(dir_);
}

void MadeLocale::Use(const std::string& folder) {
  locpath_ = std::make_unique<EnvScope>("LOCPATH", folder.c_str());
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
