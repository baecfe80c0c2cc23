// The built program started where no display can be had: it must say so in one line on
// standard error, naming the display, and end with exit code 1, not abort with a core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"

namespace {

// An X display number with no server: neither its socket nor its lock file exists.
std::string FreeDisplay() {
  for (int number = 4242;; ++number) {
    struct stat info;
    const std::string n = std::to_string(number);
    if (stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0 &&
        stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0) {
      return ":" + n;
    }
  }
}

const std::string kNoServer = FreeDisplay();

struct NoDisplayCase {
  const char* name;
  EnvChanges environment;
  std::string line;
  friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, SaysWhichDisplayInOneLineAndExitsWithOne) {
  // Only what the row names picks the display: nothing of the test's own session.
  EnvChanges environment = {
      {"DISPLAY", std::nullopt},           {"WAYLAND_DISPLAY", std::nullopt},
      {"QT_QPA_PLATFORM", std::nullopt},   {"XDG_SESSION_TYPE", std::nullopt},
      {"QT_FATAL_WARNINGS", std::nullopt}, {"QT_DEBUG_PLUGINS", std::nullopt}};
  for (const auto& [name, value] : GetParam().environment) environment[name] = value;

  const ChildResult run = RunChild({MOONPEEK_PROGRAM}, environment);

  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, GetParam().line + "\n");
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplay,
    testing::Values(
        NoDisplayCase{"DisplayUnset", {}, "moonpeek: cannot open display (DISPLAY is not set)"},
        NoDisplayCase{
            "DisplayEmpty", {{"DISPLAY", ""}}, "moonpeek: cannot open display (DISPLAY is empty)"},
        NoDisplayCase{"DisplayWithoutServer",
                      {{"DISPLAY", kNoServer}},
                      "moonpeek: cannot open display \"" + kNoServer + "\""},
        NoDisplayCase{"UnknownWindowSystem",
                      {{"QT_QPA_PLATFORM", "bogus"}, {"DISPLAY", kNoServer}},
                      "moonpeek: cannot open a display through window system \"bogus\""},
        NoDisplayCase{"EveryWindowSystemOfAListFails",
                      {{"QT_QPA_PLATFORM", "bogus;xcb"}, {"DISPLAY", kNoServer}},
                      "moonpeek: cannot open a display through window system \"bogus\" or "
                      "display \"" +
                          kNoServer + "\""},
        NoDisplayCase{"WaylandDisplayEmptyNamesNone",
                      {{"WAYLAND_DISPLAY", ""}},
                      "moonpeek: cannot open display (DISPLAY is not set)"},
        NoDisplayCase{"WaylandDisplayWithoutServer",
                      {{"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"}},
                      "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\" or "
                      "display (DISPLAY is not set)"},
        NoDisplayCase{"WaylandAskedForWithoutDisplay",
                      {{"QT_QPA_PLATFORM", "wayland"}},
                      "moonpeek: cannot open Wayland display (WAYLAND_DISPLAY is not set)"},
        NoDisplayCase{
            "WaylandAskedForWithoutServer",
            {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "moonpeek-no-such-wayland"}},
            "moonpeek: cannot open Wayland display \"moonpeek-no-such-wayland\""}),
    CaseName());

}  // namespace
