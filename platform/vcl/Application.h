// SPDX-License-Identifier: MIT
// The application object: brings up the toolkit, creates the forms from their
// descriptions, runs the message loop and reports errors that escape event handlers.
#pragma once

#include <exception>
#include <string>

#include "platform/vcl/Classes.h"

// Lifetimes. The application object is made as the program starts and never destroyed by
// static destruction, since the toolkit's own statics may be gone by then; Finalize
// destroys it. It owns each form CreateForm makes, and each form owns the controls its
// description creates: an owner destroys what it owns, newest first, and a component
// destroyed earlier leaves its owner's list. The toolkit keeps a second tree, in which a
// widget deletes its child widgets. The peers reconcile the two: each control owns its
// peer and the peer its widget, which it deletes unless the toolkit already has (it holds
// it through a guarded pointer), and a form destroys its controls before its own window,
// so each child widget goes with its control while the window still stands. Finalize is
// registered as an exit handler only once Run has returned: by then the toolkit has made
// the statics it makes while running, and as exit handlers and static destructors run
// newest first, Finalize runs while those statics still exist.

class TForm;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  // Destroys the application object with its forms, then the toolkit. Runs at exit once
  // Run has returned; a program that never calls Run calls it itself.
  static void Finalize();

  // Creates a form of class T owned by the application, stores it in Reference and reads
  // its description; the first form created becomes the main form. A description that
  // cannot be read ends the program with exit code 1 and says why on standard error.
  template <typename T>
  void CreateForm(T*& Reference) {
    T* form = new T(this);
    Reference = form;
    LoadForm(*form);
  }

  // Shows the main form as the start-up information says and dispatches messages until
  // the main form closes.
  void Run();
  void Terminate();

  // The program file's name as the system names it, without folder, cut at the first
  // period, every letter after the first in lower case.
  const std::string& Title() const { return Title_; }
  TForm* MainForm() const { return MainForm_; }

  // Shows the exception in flight in the default error report; the loop then goes on.
  void HandleException(TObject* Sender);
  void ShowException(const std::exception& E);

  // The show command a launcher passed (STARTUP_SHOW_WINDOW), or -1.
  static int StartupShowCommand();
  static std::string TitleFromFileName(const std::string& Path);

  // For TForm: its window closed, or it is going away.
  void FormClosed(TForm* Form);
  void FormDestroyed(TForm* Form);

 private:
  void LoadForm(TForm& Form);

  std::string Title_;
  TForm* MainForm_ = nullptr;
  bool Terminated_ = false;
};

extern TApplication* Application;
