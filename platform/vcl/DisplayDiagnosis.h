// SPDX-License-Identifier: MIT
// Naming the display a start-up was asked for, for the one line the program ends with when
// none opens: worked out from the environment alone, with what it needs of the system asked
// through two questions, so that the rule is the same whoever asks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct DisplayQuestions {
  // The environment variable's value, or nullptr when it is not set.
  std::function<const char*(const char* Variable)> Environment;
  // Whether a compositor takes connections on the Wayland display the environment names.
  std::function<bool()> WaylandDisplayAnswers;
  // Whether the toolkit has a platform plugin for the window system.
  std::function<bool(std::string_view Platform)> PlatformPluginFound;
};

// `display ":0"`, `display (DISPLAY is not set)`, `Wayland display "wayland-0"`, or
// `a display through window system "eglfs"`, joined by " or " when the environment names
// several. A Wayland display whose compositor answers while the toolkit lacks the plugin for
// it is named with the plugin and the Debian package that brings it.
std::string NameRequestedDisplays(const DisplayQuestions& Ask);
