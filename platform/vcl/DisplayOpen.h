// SPDX-License-Identifier: MIT
// Opening the display: when the toolkit cannot open one, the program ends with one line on
// standard error naming the display it was given, and exit code 1.
#pragma once

#include <functional>
#include <string>

// Runs Open, which brings the toolkit up. Should the toolkit find no display it can open,
// the program ends there, where the toolkit would abort with a core and advice to reinstall.
// What the toolkit says on the way, and what the libraries under it write to standard error,
// is held back, and passed on only if Open succeeds.
void OpenDisplayOrExit(const std::string& ProgramName, const std::function<void()>& Open);

// The displays the environment asks for, as that line names them: `display ":0"`,
// `display (DISPLAY is not set)`, `Wayland display "wayland-0"`, or
// `a display through window system "eglfs"`, joined by " or " when it names several. A
// Wayland display whose compositor answers while the toolkit lacks the plugin for it is
// named with the plugin and the Debian package that brings it.
std::string RequestedDisplays();
