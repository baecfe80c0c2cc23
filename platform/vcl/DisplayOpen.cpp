// SPDX-License-Identifier: MIT
#include "platform/vcl/DisplayOpen.h"

#include "platform/vcl/DisplayDiagnosis.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Libraries under the toolkit write to standard error themselves: libwayland says "error:
// XDG_RUNTIME_DIR is invalid or not set in the environment." whenever the toolkit merely
// tries its Wayland display. While the display opens, what reaches file descriptor 2 goes
// to a memory file instead, and is passed on only if a display opens; when none does, the
// program's own line says why, alone.
class HeldStandardError {
 public:
  HeldStandardError() {
    std::fflush(stderr);
    file_ = memfd_create("moonpeek-held-stderr", MFD_CLOEXEC);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (file_ < 0 || saved_ < 0 || dup2(file_, STDERR_FILENO) < 0) Release();
  }
  ~HeldStandardError() { Release(); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  // Safe in the fatal-message handler: no allocation, only system calls.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  void PassOn() {
    Restore();
    if (file_ < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(file_, buffer, sizeof buffer, offset_)) > 0) {
      offset_ += n;
      for (ssize_t written = 0; written < n;) {
        const ssize_t w = write(STDERR_FILENO, buffer + written, static_cast<size_t>(n - written));
        if (w <= 0) return;
        written += w;
      }
    }
  }

 private:
  void Release() {
    Restore();
    if (file_ >= 0) close(file_);
    file_ = -1;
  }

  int file_ = -1;
  int saved_ = -1;
  off_t offset_ = 0;
};

// What the toolkit's message handler, which can only be a plain function, and the way out
// when no display opens work with, in one place. It lives as long as the process, since the
// toolkit may still be inside the handler on another thread when the handler is replaced.
struct Opening {
  std::mutex mutex;
  std::vector<HeldMessage> held;  // under mutex
  std::string program;
  HeldStandardError* standardError = nullptr;
} opening;

// Whether a compositor takes connections on the Wayland display WAYLAND_DISPLAY names,
// looked for where libwayland looks: the name itself when absolute, else in XDG_RUNTIME_DIR.
bool WaylandDisplayAnswers() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// Whether the toolkit has a platform plugin for the window system: each plugin names the
// window systems it serves in its metadata, read here without loading it, in the folders
// the toolkit searches.
bool PlatformPluginFound(std::string_view platform) {
  QStringList folders;
  const QString extra = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!extra.isEmpty()) folders << extra;
  for (const QString& path : QCoreApplication::libraryPaths()) folders << path + "/platforms";
  const QString wanted =
      QString::fromUtf8(platform.data(), static_cast<qsizetype>(platform.size()));
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
      const QPluginLoader plugin(dir.filePath(file));
      const QJsonArray keys =
          plugin.metaData().value("MetaData").toObject().value("Keys").toArray();
      for (const QJsonValue& key : keys) {
        if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0) return true;
      }
    }
  }
  return false;
}

[[noreturn]] void ExitForNoDisplay() {
  if (opening.standardError != nullptr) opening.standardError->Restore();
  const std::string line = opening.program + ": cannot open " + RequestedDisplays() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  _exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The toolkit aborts when a fatal message's handler returns; while the display is being
  // opened, the only fatal it raises is that no window system could be started.
  if (type == QtFatalMsg) ExitForNoDisplay();
  const std::lock_guard lock(opening.mutex);
  opening.held.push_back({type, context.file != nullptr ? context.file : "", context.line,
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
    const std::lock_guard lock(opening.mutex);
    messages.swap(opening.held);
  }
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                     m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
}

}  // namespace

void OpenDisplayOrExit(const std::string& ProgramName, const std::function<void()>& Open) {
  opening.program = ProgramName;
  if (WarningsAreFatal()) {
    Open();
    return;
  }
  HeldStandardError heldError;
  opening.standardError = &heldError;
  const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
  Open();
  qInstallMessageHandler(previous);
  opening.standardError = nullptr;
  heldError.PassOn();
  PassOnHeldMessages();
}

std::string RequestedDisplays() {
  return NameRequestedDisplays({[](const char* variable) { return std::getenv(variable); },
                                WaylandDisplayAnswers, PlatformPluginFound});
}
