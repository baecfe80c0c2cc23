// The main of the window tests: one application object for the process, on Qt's offscreen
// platform unless a test run asks for a real display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  Application->Initialize();
  const int result = RUN_ALL_TESTS();
  TApplication::Finalize();
  return result;
}
