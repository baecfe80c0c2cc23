// SPDX-License-Identifier: MIT
// The display named in the line a start-up without one ends with, from the environment and
// the two answers of the system it asks for.
#include "platform/vcl/DisplayDiagnosis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/CaseName.h"

namespace {

struct DiagnosisCase {
  const char* name;
  std::map<std::string, std::string> environment;
  bool compositorAnswers;
  bool waylandPluginFound;
  std::string expected;
  friend void PrintTo(const DiagnosisCase& c, std::ostream* os) { *os << c.name; }
};

class Diagnosis : public testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, NamesTheDisplaysTheEnvironmentAsksFor) {
  const DiagnosisCase& c = GetParam();
  std::string askedForPlugin;
  const DisplayQuestions ask{[&](const char* variable) -> const char* {
                               const auto found = c.environment.find(variable);
                               return found != c.environment.end() ? found->second.c_str()
                                                                   : nullptr;
                             },
                             [&] { return c.compositorAnswers; },
                             [&](std::string_view platform) {
                               askedForPlugin = platform;
                               return c.waylandPluginFound;
                             }};
  EXPECT_EQ(NameRequestedDisplays(ask), c.expected);
  // The plugin is looked for only where its absence is what would be wrong.
  if (!c.compositorAnswers) {
    EXPECT_EQ(askedForPlugin, "");
  }
}

const char kWaylandAndX[] = R"(Wayland display "wayland-0" or display ":0")";

INSTANTIATE_TEST_SUITE_P(
    DisplayDiagnosis, Diagnosis,
    testing::Values(
        DiagnosisCase{"NothingSet", {}, false, false, "display (DISPLAY is not set)"},
        DiagnosisCase{
            "DisplayEmpty", {{"DISPLAY", ""}}, false, false, "display (DISPLAY is empty)"},
        DiagnosisCase{"XDisplay", {{"DISPLAY", ":0"}}, false, false, R"(display ":0")"},
        // The toolkit's own choice between the two is not the environment's to name.
        DiagnosisCase{"WaylandDisplayBesideX",
                      {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                      false,
                      true,
                      kWaylandAndX},
        DiagnosisCase{"AnEmptyWaylandDisplayIsNoneAsked",
                      {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}},
                      false,
                      false,
                      R"(display ":0")"},
        DiagnosisCase{"CompositorAnswersAndThePluginIsThere",
                      {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                      true,
                      true,
                      kWaylandAndX},
        DiagnosisCase{"CompositorAnswersWithoutThePlugin",
                      {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                      true,
                      false,
                      R"(Wayland display "wayland-0" without the platform plugin "wayland" )"
                      R"((Debian package qt6-wayland) or display ":0")"},
        DiagnosisCase{"PluginNamedAsThePlatformAsksForIt",
                      {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "w"}},
                      true,
                      false,
                      R"(Wayland display "w" without the platform plugin "wayland-egl" )"
                      R"((Debian package qt6-wayland))"},
        DiagnosisCase{"AskedPlatformAlone",
                      {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                      false,
                      false,
                      "display (DISPLAY is not set)"},
        DiagnosisCase{"OtherWindowSystem",
                      {{"QT_QPA_PLATFORM", "eglfs"}},
                      false,
                      false,
                      R"(a display through window system "eglfs")"},
        DiagnosisCase{"ListInTurnWithOptionsAndRepeats",
                      {{"QT_QPA_PLATFORM", "wayland:foo=1;xcb;;xcb:bar"},
                       {"DISPLAY", ":0"},
                       {"WAYLAND_DISPLAY", "wayland-0"}},
                      false,
                      false,
                      kWaylandAndX},
        DiagnosisCase{"ListOfNothingIsNoneAsked",
                      {{"QT_QPA_PLATFORM", ";:x;"}, {"DISPLAY", ":1"}},
                      false,
                      false,
                      R"(display ":1")"}),
    CaseName());

}  // namespace
