#include "platform/vcl/DisplayOpen.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct HeldMessage {
  QtMsgType type;
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> held;
std::string failingProgram;

// Only the display is named by the environment; the toolkit's choice among its window
// systems, when none is asked for, is its own, so both candidates are named then.
std::string DisplayFromVariable(const char* what, const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::string(what) + " (" + variable + " is not set)";
  if (*value == '\0') return std::string(what) + " (" + variable + " is empty)";
  return std::string(what) + " \"" + value + "\"";
}

std::string DisplayOfWindowSystem(std::string_view platform) {
  if (platform == "xcb") return DisplayFromVariable("display", "DISPLAY");
  if (platform.starts_with("wayland"))
    return DisplayFromVariable("Wayland display", "WAYLAND_DISPLAY");
  return "a display through window system \"" + std::string(platform) + "\"";
}

[[noreturn]] void ExitForNoDisplay() {
  const std::string line = failingProgram + ": cannot open " + RequestedDisplays() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  _exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The toolkit aborts when a fatal message's handler returns; while the display is being
  // opened, the only fatal it raises is that no window system could be started.
  if (type == QtFatalMsg) ExitForNoDisplay();
  const std::lock_guard lock(heldMutex);
  held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                  context.function != nullptr ? context.function : "",
                  context.category != nullptr ? context.category : "", text});
}

// With warnings made fatal, the toolkit aborts on a warning right after its handler has
// run; held back, it would never be seen.
bool WarningsAreFatal() {
  for (const char* variable : {"QT_FATAL_WARNINGS", "QT_FATAL_CRITICALS"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void PassOnHeldMessages() {
  std::vector<HeldMessage> messages;
  {
    const std::lock_guard lock(heldMutex);
    messages.swap(held);
  }
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                     m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
}

}  // namespace

void OpenDisplayOrExit(const std::string& ProgramName, const std::function<void()>& Open) {
  failingProgram = ProgramName;
  if (WarningsAreFatal()) {
    Open();
    return;
  }
  const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
  Open();
  qInstallMessageHandler(previous);
  PassOnHeldMessages();
}

std::string RequestedDisplays() {
  std::vector<std::string> displays;
  const auto add = [&displays](std::string_view platform) {
    std::string display = DisplayOfWindowSystem(platform);
    if (std::find(displays.begin(), displays.end(), display) == displays.end()) {
      displays.push_back(std::move(display));
    }
  };
  // A list tried in turn, each entry a window system with its options after a colon.
  const char* platforms = std::getenv("QT_QPA_PLATFORM");
  std::string_view rest = platforms != nullptr ? platforms : "";
  while (!rest.empty()) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    const std::string_view platform = entry.substr(0, entry.find(':'));
    if (!platform.empty()) add(platform);
  }
  if (displays.empty()) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') add("wayland");
    add("xcb");
  }
  std::string joined;
  for (const std::string& display : displays) {
    joined += (joined.empty() ? "" : " or ") + display;
  }
  return joined;
}
