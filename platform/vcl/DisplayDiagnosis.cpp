// SPDX-License-Identifier: MIT
#include "platform/vcl/DisplayDiagnosis.h"

#include <algorithm>
#include <vector>

namespace {

// Only the display is named by the environment; the toolkit's choice among its window
// systems, when none is asked for, is its own, so both candidates are named then.
std::string DisplayFromVariable(const DisplayQuestions& ask, const char* what,
                                const char* variable) {
  const char* value = ask.Environment(variable);
  if (value == nullptr) return std::string(what) + " (" + variable + " is not set)";
  if (*value == '\0') return std::string(what) + " (" + variable + " is empty)";
  return std::string(what) + " \"" + value + "\"";
}

std::string DisplayOfWindowSystem(const DisplayQuestions& ask, std::string_view platform) {
  if (platform == "xcb") return DisplayFromVariable(ask, "display", "DISPLAY");
  if (platform.starts_with("wayland")) {
    std::string display = DisplayFromVariable(ask, "Wayland display", "WAYLAND_DISPLAY");
    // A compositor that answers is not what is wrong: Qt's Wayland plugin, which Debian
    // ships apart from the rest of Qt, is not installed.
    if (ask.WaylandDisplayAnswers() && !ask.PlatformPluginFound(platform)) {
      display += " without the platform plugin \"" + std::string(platform) +
                 "\" (Debian package qt6-wayland)";
    }
    return display;
  }
  return "a display through window system \"" + std::string(platform) + "\"";
}

}  // namespace

std::string NameRequestedDisplays(const DisplayQuestions& Ask) {
  std::vector<std::string> displays;
  const auto add = [&](std::string_view platform) {
    std::string display = DisplayOfWindowSystem(Ask, platform);
    if (std::find(displays.begin(), displays.end(), display) == displays.end()) {
      displays.push_back(std::move(display));
    }
  };
  // A list tried in turn, each entry a window system with its options after a colon.
  const char* platforms = Ask.Environment("QT_QPA_PLATFORM");
  std::string_view rest = platforms != nullptr ? platforms : "";
  while (!rest.empty()) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    const std::string_view platform = entry.substr(0, entry.find(':'));
    if (!platform.empty()) add(platform);
  }
  if (displays.empty()) {
    const char* wayland = Ask.Environment("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') add("wayland");
    add("xcb");
  }
  std::string joined;
  for (const std::string& display : displays) {
    joined += (joined.empty() ? "" : " or ") + display;
  }
  return joined;
}
