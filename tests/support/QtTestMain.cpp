// SPDX-License-Identifier: MIT
// The main of the window tests: one application object for the process, on Qt's offscreen
// platform unless a test run asks for a real display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/vcl/Application.h"

namespace {

// The application is made when tests run, not when CTest only lists them, so listing starts
// no toolkit. Without a runtime folder in the environment, the toolkit would warn and make
// one of its own in the temporary folder that outlives the run; the tests get a private one
// instead, removed when they end.
class ApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
      std::string templ = (std::filesystem::temp_directory_path() / "moonpeek-tests.XXXXXX");
      if (mkdtemp(templ.data()) != nullptr) {
        runtimeDir_ = templ;
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
      }
    }
    Application->Initialize();
  }

  void TearDown() override {
    TApplication::Finalize();
    if (!runtimeDir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(runtimeDir_, ignored);
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::string runtimeDir_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The tests read the toolkit's own texts (a box's "OK") as it writes them, in English,
  // whatever languages the one who runs them reads: the toolkit's translations are chosen
  // once, when the application object is made.
  setenv("LANGUAGE", "en", 1);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
  return RUN_ALL_TESTS();
}
