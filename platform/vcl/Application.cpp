// SPDX-License-Identifier: MIT
#include "platform/vcl/Application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/rtl/Exception.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Peers.h"
#include "platform/vcl/Resources.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/SentenceTerminal.h"

namespace {

TApplication* TheApplication() {
  // Never destroyed by static destruction: the toolkit's own statics may be gone by then.
  // Run arranges an orderly shutdown at exit instead.
  static TApplication* application = new TApplication;
  return application;
}

std::string ProgramPath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("moonpeek") : path.string();
}

void FinalizeAtExit() { TApplication::Finalize(); }

// A period follows a last byte that sorts after '.', so a message that ends in a letter or a
// digit reads as a sentence, and one that ends in a period, a space or a line break stays as
// it is. Beyond ASCII a byte cannot tell: the last character, read in the code page, gets
// none when it ends a sentence in its own script, as 。 does a Japanese one.
bool LacksClosingPeriod(const std::string& message) {
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return false;
  const char32_t last = AnsiLastCharacter(message);
  return last < 0x80 || !IsSentenceTerminal(last);
}

}  // namespace

TApplication* Application = TheApplication();

TApplication::TApplication() : TComponent(nullptr) { Title_ = TitleFromFileName(ProgramPath()); }

TApplication::~TApplication() { DestroyComponents(); }

std::string TApplication::TitleFromFileName(const std::string& Path) {
  std::string name = std::filesystem::path(Path).filename().string();
  name = name.substr(0, name.find('.'));
  // In ASCII, not through the process locale: in a Turkish one "I" would not lower, or
  // would lower to a byte of the code page that is no "i".
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

void TApplication::Initialize() {
  if (ToolkitInitialized()) return;
  InitializeToolkit(std::filesystem::path(ProgramPath()).filename().string());
  if (const char* const* icon = FindIconResource("MAINICON")) SetApplicationIcon(icon);
}

void TApplication::LoadForm(TForm& Form) {
  try {
    const std::string& className = Form.Published().ClassName();
    const std::string* description = FindFormResource(className);
    if (description == nullptr) throw EReadError("no form description for " + className);
    ReadForm(Form, *description);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", Title_.c_str(), e.Message().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  Form.Loaded();
  if (MainForm_ == nullptr) MainForm_ = &Form;
}

int TApplication::StartupShowCommand() {
  const char* value = std::getenv("STARTUP_SHOW_WINDOW");
  if (value == nullptr || *value == '\0') return -1;
  char* end = nullptr;
  const long command = std::strtol(value, &end, 10);
  return *end == '\0' ? static_cast<int>(command) : -1;
}

void TApplication::Run() {
  if (MainForm_ == nullptr) return;
  Terminated_ = false;
  MainForm_->Show(StartupShowCommand());
  if (!Terminated_) RunMessageLoop();
  // Registered now, after the toolkit has made every static it makes on the way, so at
  // exit it runs before they are destroyed: exit handlers run newest first.
  static const bool registered = std::atexit(FinalizeAtExit) == 0;
  static_cast<void>(registered);
}

void TApplication::Finalize() {
  delete Application;
  Application = nullptr;
  ShutdownToolkit();
}

void TApplication::Terminate() {
  Terminated_ = true;
  QuitMessageLoop();
}

void TApplication::HandleException(TObject* /*Sender*/) {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("An unknown error occurred"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  const auto* ours = dynamic_cast<const Exception*>(&E);
  const char* message = ours != nullptr ? ours->Message().c_str() : E.what();
  // With no memory for a copy that ends in a period, the message goes as it is: the error
  // may be that memory ran out, and its report must still be made.
  std::string copy;
  try {
    copy = message;
    if (LacksClosingPeriod(copy)) copy += '.';
  } catch (const std::bad_alloc&) {
    copy.clear();
  }
  const char* text = copy.empty() ? message : copy.c_str();
  // A report that cannot be shown is still made: on standard error, as a form that cannot
  // be read is.
  if (MessageBoxA(MainForm_ != nullptr ? MainForm_->Handle() : nullptr, text, Title_.c_str(),
                  MB_OK | MB_ICONSTOP) == 0) {
    std::fprintf(stderr, "%s: %s\n", Title_.c_str(), text);
    std::fflush(stderr);
  }
}

void TApplication::FormClosed(TForm* Form) {
  if (Form == MainForm_) Terminate();
}

void TApplication::FormDestroyed(TForm* Form) {
  if (Form == MainForm_) MainForm_ = nullptr;
}
